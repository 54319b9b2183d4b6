/*
 * Follows a scratch card from the recognised marker to the server's answer, with a real server
 * process behind the AR scene. The fixture points the scene at that server and hands the game
 * panels to the manager. A test then calls open() for the card, scratchAll() to reveal it, taps
 * its button to open the rules, and calls register_() to send the form. The three tests cover a
 * winning card, a losing card that enters a draw, and a closed game.
 */
#include <gtest/gtest.h>

#include "ar/ar_test_scene.h"
#include "engine/physics/collider.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/toggle.h"
#include "game/grattage_script.h"
#include "game/pano_error.h"
#include "game/pano_form.h"
#include "game/pano_gagne.h"
#include "game/pano_regles.h"
#include "screens/game_nodes.h"
#include "screens/marker_nodes.h"
#include "server/server_harness.h"

namespace korvel::testing {
namespace {

using server::testing::sampleContent;
using server::testing::ServerProcess;
using server::testing::TempDir;

// The AR controller with the screen's game template and panels, talking to korvel-server on the
// sample content.
class GameRoad : public ::testing::Test {
  protected:
    GameRoad() : korvelServer(sampleContent(), dir / "korvel.db") {
        // The address is known only once the server member has been constructed, so it is set here
        // in the body.
        scene.contentServer.baseUrl = korvelServer.baseUrl();
        scene.manager->appName = "korvel-demo";
        scene.manager->jeuWidget = jeuWidgetTemplate(noImageTexture());
        Node& canvas = scene.w->createNode("Canvas");
        canvas.addComponent<RectTransform>();
        canvas.addComponent<Canvas>();
        panels = buildGamePanels(canvas);
        // The manager knows the panels only through these four references, set before the first
        // step; the tests look at the same nodes through `panels`.
        scene.manager->pano_regles = panels.rules->node();
        scene.manager->pano_data = panels.form->node();
        scene.manager->pano_error = *panels.message;
        scene.manager->pano_gagne = *panels.won;
        scene.w.step();
    }

    // Recognises the marker and waits until its card started or gave up.
    GrattageScript* open(const std::string& marker) {
        scene.recognise(marker);
        // A null result means that no content arrived or that it held no scratch card; the tests
        // print the log in that case.
        if (!scene.waitForContent())
            return nullptr;
        GrattageScript* card = nullptr;
        // The content may hold other widgets, so the cast picks out the scratch card; with
        // several, the last one would win.
        for (KorvelWidget* widget : scene.widgets())
            if (auto* c = dynamic_cast<GrattageScript*>(widget))
                card = c;
        if (!card)
            return nullptr;
        // The outcome of the wait is not passed on: a card that never got its texture is still
        // returned, and the caller has to check `tex`.
        scene.w.stepUntilReported([&] { return card->tex != nullptr; });
        scene.w.step(2);
        return card;
    }

    // Paints and evaluates directly, without finger input. The brush is centred and sized by the
    // longer side, so it also suits pictures that are not square. `tex` must be set.
    void scratchAll(GrattageScript& card) {
        const int side = std::max(card.tex->width(), card.tex->height());
        card.pinceau(card.tex->width() / 2, card.tex->height() / 2, card.C, side);
        card.toutdecouvert();
    }

    // Accepts the rules, fills every field and sends the form; waits for the answer.
    void register_(const std::string& email) {
        // Needs the rules panel to lead to the form. A failed ASSERT leaves only this function,
        // not the test, so callers check the resulting panel themselves.
        panels.rules->agreeToRules->setIsOn(true);
        panels.rules->clickNext();
        scene.w.step();
        ASSERT_TRUE(panels.form->node().activeSelf());
        PanoForm& form = *panels.form;
        form.if_email->setText(email);
        // An accent, a slash, a semicolon and a hash: characters that would cut or change the data
        // if they were sent unencoded.
        for (auto* field :
             {form.if_nom.get(), form.if_prenom.get(), form.if_societe.get(), form.if_extra.get()})
            field->setText("Dupré / Lüttich; #1");
        form.if_telephone->setText("0612345678");
        form.if_JJ->setText("01");
        form.if_MM->setText("02");
        form.if_AAAA->setText("1990");
        // Without this, a second registration in the same test would find the first answer's
        // "RETURN URL = " and stop waiting at once.
        scene.w.log().clear();
        form.sendForm();
        ASSERT_TRUE(
            scene.w.stepUntilReported([&] { return scene.w.log().contains("RETURN URL = "); }));
        // The log line comes before the panels are checked, so a few more steps let the answer
        // reach them.
        scene.w.step(3);
    }

    // Declaration order matters: the server's database lies in `dir`, and the scene that talks to
    // the server is destroyed before it.
    TempDir dir;
    ServerProcess korvelServer;
    ArTestScene scene;
    GamePanels panels{};
};

TEST_F(GameRoad, WonCardRegistersOnceThenTheTokenIsSpent) {
    GrattageScript* card = open("demo-jeu-gagne");
    ASSERT_NE(card, nullptr) << scene.w.log().text();
    ASSERT_TRUE(card->tex) << scene.w.log().text();
    EXPECT_FALSE(card->token.empty());
    scratchAll(*card);
    ASSERT_TRUE(card->boutonGagne->activeSelf());
    EXPECT_TRUE(card->bravo->activeSelf());
    // Hands over the button's collider directly, so no tap position has to be computed.
    card->TriggerWidgetAction(card->boutonGagne->getComponent<Collider>());
    ASSERT_TRUE(panels.rules->node().activeSelf());
    EXPECT_TRUE(panels.rules->wonSprite->activeSelf());

    register_("elodie@example.com");
    ASSERT_TRUE(panels.won->activeSelf()) << scene.w.log().text();
    const std::string message = panels.won->getComponent<PanoGagne>()->ui_msg->text();
    EXPECT_FALSE(message.empty());
    // rfind with position 0 looks only at the start of the text, so npos means that the message
    // does not begin with "Erreur".
    EXPECT_EQ(message.rfind("Erreur", 0), std::string::npos) << message;
    EXPECT_FALSE(card->boutonGagne->activeSelf());
    EXPECT_FALSE(card->boutonPerdu->activeSelf());
    EXPECT_FALSE(panels.form->node().activeSelf());

    // The same token again: the server refuses it, and nothing hides the buttons.
    card->boutonGagne->setActive(true);
    panels.won->setActive(false);
    // Opened directly instead of through the card, since only the second sending matters here.
    panels.rules->node().setActive(true);
    register_("elodie@example.com");
    ASSERT_TRUE(panels.won->activeSelf());
    // A refusal also arrives in the win panel, so the prefix is what tells it from a win; 0u means
    // that it stands at the very start.
    EXPECT_EQ(panels.won->getComponent<PanoGagne>()->ui_msg->text().rfind("Erreur : ", 0), 0u)
        << panels.won->getComponent<PanoGagne>()->ui_msg->text();
    EXPECT_TRUE(card->boutonGagne->activeSelf());
}

// Differs from the won card in two places: the rules show their lost picture, and the server's
// answer goes to the message panel instead of the win panel.
TEST_F(GameRoad, LostCardEntersTheDrawAndTheAnswerShowsInTheMessagePanel) {
    GrattageScript* card = open("demo-jeu-perdu");
    ASSERT_NE(card, nullptr) << scene.w.log().text();
    ASSERT_TRUE(card->tex);
    EXPECT_FALSE(card->reussite);
    scratchAll(*card);
    EXPECT_TRUE(card->perdu->activeSelf());
    ASSERT_TRUE(card->boutonPerdu->activeSelf());
    card->TriggerWidgetAction(card->boutonPerdu->getComponent<Collider>());
    ASSERT_TRUE(panels.rules->node().activeSelf());
    EXPECT_TRUE(panels.rules->lostSprite->activeSelf());

    register_("jean@example.com");
    ASSERT_TRUE(panels.message->activeSelf()) << scene.w.log().text();
    const std::string message = panels.message->getComponent<PanoError>()->ui_errorMsg->text();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.rfind("Erreur", 0), std::string::npos) << message;
    EXPECT_FALSE(card->boutonPerdu->activeSelf());
}

TEST_F(GameRoad, ClosedGameShowsItsErrorAndNeverReveals) {
    GrattageScript* card = open("demo-jeu-erreur");
    ASSERT_NE(card, nullptr) << scene.w.log().text();
    EXPECT_TRUE(card->isError);
    EXPECT_TRUE(card->errorOccurFlag->activeSelf());
    // Reads the text handed to the panel and not the label, so the check does not depend on the
    // panel being open.
    const std::string message = panels.message->getComponent<PanoError>()->errorMsg;
    EXPECT_EQ(message.rfind("Error : ", 0), 0u) << message;
    // Something must follow the prefix, namely the reason for the error.
    EXPECT_GT(message.size(), std::string("Error : ").size());
    // The test accepts an error card with or without a texture, and scratchAll() needs one.
    if (card->tex) {
        scratchAll(*card);
        // What the release of a finger runs on an error card: no coverage test.
        EXPECT_TRUE(card->tex);
    }
    EXPECT_FALSE(card->bravo->activeSelf());
    EXPECT_FALSE(card->boutonGagne->activeSelf());
}

}  // namespace
}  // namespace korvel::testing
