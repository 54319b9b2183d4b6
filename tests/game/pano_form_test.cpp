/*
 * Fills in the form, submits it to a test server and checks three stages: the field checks that
 * can stop a submission, the address built from the values, and the way the answer picks the panel
 * and the message. The rows of a table share one world and one form, so each loop first puts back
 * the panels, fields or log that its checks depend on. The form, the panels and the helpers come
 * from GamePanelsFixture.
 */
#include <gtest/gtest.h>

#include "game/game_panels_fixture.h"

namespace korvel::testing {
namespace {

constexpr const char* kOk = R"({"data":{"game":{"statut":"ok","message":"Merci, c'est noté"}}})";

class Form : public ::testing::Test, protected GamePanelsFixture {};

TEST_F(Form, EveryShownFieldMustBeFilledFirstFailureWins) {
    struct Case {
        const char* email;
        const char* nom;
        const char* prenom;
        const char* societe;
        const char* telephone;
        const char* jj;
        const char* mm;
        const char* extra;
        const char* message;
    };
    // Each row fills the form a little further, so the expected message moves on to the next field
    // in the checking order. A date with a day but no month counts as missing, even though the
    // year 1990 is given.
    for (const Case& c : {
             Case{"", "", "", "", "", "", "", "", "Le champ 'e-mail' est obligatoire"},
             Case{"nobody.example.org", "", "", "", "", "", "", "",
                  "Le champ 'e-mail' est invalide"},
             // One letter and the at sign pass the e-mail check.
             Case{"a@", "", "", "", "", "", "", "", "Le champ 'nom' est obligatoire"},
             // Spaces count as content.
             Case{"a@", " ", "", "", "", "", "", "", "Le champ 'prénom' est obligatoire"},
             Case{"a@", "D", "E", "", "", "", "", "", "Le champ 'société' est obligatoire"},
             Case{"a@", "D", "E", "F", "", "", "", "", "Le champ 'téléphone' est obligatoire"},
             Case{"a@", "D", "E", "F", "06", "01", "", "",
                  "Le champ 'date de naissance' est obligatoire"},
             Case{"a@", "D", "E", "F", "06", "01", "02", "",
                  "Le champ 'Code postal' est obligatoire"},
         }) {
        SCOPED_TRACE(c.message);
        fill(c.email, c.nom, c.prenom, c.societe, c.telephone, c.jj, c.mm, "1990", c.extra);
        form->node().setActive(true);
        // Hidden again for each row, otherwise the panel opened by the previous row would satisfy
        // the check below.
        panels.message->setActive(false);
        form->sendForm();
        w.step(2);
        EXPECT_TRUE(panels.message->activeSelf());
        EXPECT_EQ(errorText(), c.message);
        EXPECT_EQ(panels.message->getComponent<PanoError>()->errorMsg, c.message);
        EXPECT_TRUE(form->node().activeSelf());
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Form, InitShowsTheChosenFieldsWithTheirMarks) {
    form->display_prenom = false;
    form->display_extra = false;
    form->init();
    EXPECT_FALSE(form->go_prenom->activeSelf());
    EXPECT_TRUE(form->go_nom->activeSelf());
    // A hidden field loses its mark. The extra field carries the mark inside its label, so the
    // star appears there only once init() runs again with display_extra set.
    EXPECT_EQ(form->if_prenom_oblig->text(), "");
    EXPECT_EQ(form->if_nom_oblig->text(), "*");
    EXPECT_EQ(form->extraLabel->text(), "Code postal");
    form->display_extra = true;
    form->init();
    EXPECT_EQ(form->extraLabel->text(), "Code postal *");
    EXPECT_TRUE(form->go_telephone_datenaissance->activeSelf());
}

TEST_F(Form, SendsEveryValueAsOnePieceOfTheAddress) {
    server.setDefaultResponse(CannedResponse(200, kOk, "application/json"));
    const std::string head =
        "/index.php?WSC/send_content/demo-jeu-gagne/korvel-demo/device-42/game_add_mail/TOKEN/";
    struct Case {
        const char* name;
        const char* email;
        const char* nom;
        const char* prenom;
        const char* telephone;
        const char* extraStr;
        const char* extra;
        bool optin;
        std::string tail;
    };
    // Slashes and semicolons separate the parts of the address, so inside a value they must become
    // %2F and %3B: A/B;C is sent as A%2FB%3BC. The extra field's label is encoded too, because it
    // is sent as a key. A space becomes %20, and é its two UTF-8 bytes, %C3%A9.
    for (const Case& c : {
             Case{"accents", "elodie@example.com", "Dupré", "Élodie", "06 12", "Code postal",
                  "75001", false,
                  "elodie%40example.com/nom;Dupr%C3%A9;prenom;%C3%89lodie;societe;S;"
                  "telephone;06%2012;datenaissance;01-02-1990;ok_optin;0;Code%20postal;75001"},
             Case{"separators", "a@b", "A/B;C", "x#y", "+33", "Ville/Pays;#", "a b", true,
                  "a%40b/nom;A%2FB%3BC;prenom;x%23y;societe;S;telephone;%2B33;"
                  "datenaissance;01-02-1990;ok_optin;1;Ville%2FPays%3B%23;a%20b"},
             Case{"unreserved unchanged", "a.b-c_d~e@f", "Nom", "P", "0612", "cp", "1-2", false,
                  "a.b-c_d~e%40f/nom;Nom;prenom;P;societe;S;telephone;0612;"
                  "datenaissance;01-02-1990;ok_optin;0;cp;1-2"},
         }) {
        SCOPED_TRACE(c.name);
        showAll(true);
        fill(c.email, c.nom, c.prenom, "S", c.telephone, "01", "02", "1990", c.extra);
        form->extraStr = c.extraStr;
        rules->agreeToUseData->setIsOn(c.optin);
        ASSERT_TRUE(send());
        EXPECT_EQ(server.requests().back().target, head + c.tail);
        EXPECT_EQ(server.requests().back().method, "GET");
    }
}

// Hidden fields are not checked, yet their keys are still sent in the same order, and the date
// keeps the two dashes that join its parts.
TEST_F(Form, WithEveryFieldHiddenItSendsAtOnceWithEveryKey) {
    server.setDefaultResponse(CannedResponse(200, kOk, "application/json"));
    showAll(false);
    form->extraStr = "";
    rules->agreeToUseData->setIsOn(false);
    fill("", "", "", "", "", "", "", "", "");
    ASSERT_TRUE(send());
    EXPECT_EQ(server.requests().back().target,
              "/index.php?WSC/send_content/demo-jeu-gagne/korvel-demo/device-42/game_add_mail/"
              "TOKEN//nom;;prenom;;societe;;telephone;;datenaissance;--;ok_optin;0;;");
}

TEST_F(Form, TheAnswerDecidesThePanelAndTheMessage) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool isGagne;
        bool panelShown;
        std::string message;
        int finished;
    };
    // Only the statut ok counts as finished. With erreur the panel opens too, its text prefixed by
    // "Erreur : ", and with another statut it opens without a message. When no statut can be read
    // from the body, the form stays open and the panel closed.
    for (const Case& c : {
             Case{"won, ok", 200, kOk, true, true, "Merci, c'est noté", 1},
             Case{"draw, ok", 200, kOk, false, true, "Merci, c'est noté", 1},
             Case{"won, erreur", 200,
                  R"({"data":{"game":{"statut":"erreur","erreur":"jeton déjà utilisé"}}})", true,
                  true, "Erreur : jeton déjà utilisé", 0},
             Case{"other statut", 200, R"({"data":{"game":{"statut":"plus tard"}}})", false, true,
                  "", 0},
             Case{"not JSON", 200, "<html>oops</html>", true, false, "", 0},
             Case{"JSON without statut", 200, R"({"data":{}})", true, false, "", 0},
             Case{"404", 404, R"({"error":"unknown"})", true, false, "", 0},
         }) {
        SCOPED_TRACE(c.name);
        server.setDefaultResponse(CannedResponse(c.status, c.body, "application/json"));
        finished = 0;
        panels.won->setActive(false);
        panels.message->setActive(false);
        showAll(false);
        form->isGagne = c.isGagne;
        // The first two rows get the same body, so a line left from the first would pass for the
        // second's.
        w.log().clear();
        ASSERT_TRUE(send());
        EXPECT_TRUE(w.log().contains(log::Level::Warning, "RETURN URL = " + c.body));
        Node* shown = c.isGagne ? panels.won : panels.message;
        EXPECT_EQ(shown->activeSelf(), c.panelShown);
        EXPECT_EQ(form->node().activeSelf(), !c.panelShown);
        if (c.panelShown) {
            EXPECT_EQ(c.isGagne ? winText() : errorText(), c.message);
        }
        if (c.panelShown && c.isGagne) {
            EXPECT_EQ(panels.won->getComponent<PanoGagne>()->URLtogift,
                      "https://shop.example.org/prize");
        }
        EXPECT_EQ(finished, c.finished);
    }
}

TEST_F(Form, ARefusedConnectionKeepsTheFormOpen) {
    // Nothing is expected to listen on port 1 of the local machine, so the connection is refused
    // and no answer arrives.
    contentServer.baseUrl = "http://127.0.0.1:1/";
    showAll(false);
    form->node().setActive(true);
    w.step();
    form->sendForm();
    // The RETURN URL line is logged after a failed request too, which makes it the sign that the
    // attempt is over. The two steps after it would give a panel time to open.
    ASSERT_TRUE(w.stepUntilReported([&] { return w.log().contains("RETURN URL = "); }));
    w.step(2);
    EXPECT_TRUE(form->node().activeSelf());
    EXPECT_FALSE(panels.won->activeSelf());
    EXPECT_FALSE(panels.message->activeSelf());
    EXPECT_EQ(finished, 0);
}

}  // namespace
}  // namespace korvel::testing
