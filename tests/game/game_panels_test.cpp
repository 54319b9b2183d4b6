/*
 * Tests what the panels do by themselves, with no card and no server: the rules gate the form,
 * addresses go to the browser, and texts appear on start. The fixture registers a browser service
 * that runs a shell command in place of a real browser. A test sets a panel's fields, calls its
 * click method, waits for the command to end and then reads the file it wrote.
 */
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "game/game_panels_fixture.h"
#include "platform/posix/spawn_browser.h"
#include "server/server_harness.h"

namespace korvel::testing {
namespace {

class Panels : public ::testing::Test, protected GamePanelsFixture {
  protected:
    Panels() { w->setService<Browser>(&browser); }
    // Members are destroyed before the base fixture that holds the world, so the service is
    // withdrawn while `browser` still exists.
    ~Panels() override { w->setService<Browser>(nullptr); }

    // Must stay above `browser`, whose initialiser builds the output path from it.
    server::testing::TempDir dir;
    // The browser command writes the one argument it gets into a file.
    SpawnBrowser browser{{"/bin/sh", "-c", "printf %s \"$0\" > " + (dir / "opened").string()}};
};

TEST_F(Panels, RulesResetAndGateTheContinueButton) {
    for (bool won : {true, false}) {
        SCOPED_TRACE(won);
        // Both toggles start on, otherwise the reset made by init() could not be seen.
        rules->agreeToRules->setIsOn(true);
        rules->agreeToUseData->setIsOn(true);
        rules->isGagne = won;
        rules->init();
        EXPECT_FALSE(rules->agreeToRules->isOn());
        EXPECT_FALSE(rules->agreeToUseData->isOn());
        EXPECT_EQ(rules->wonSprite->activeSelf(), won);
        EXPECT_EQ(rules->lostSprite->activeSelf(), !won);
        EXPECT_FALSE(rules->nextPanelButton->interactable);

        // Continue without the rules accepted only closes the panel.
        rules->node().setActive(true);
        rules->clickNext();
        EXPECT_FALSE(rules->node().activeSelf());
        EXPECT_FALSE(form->node().activeSelf());

        rules->node().setActive(true);
        rules->agreeToRules->setIsOn(true);
        EXPECT_TRUE(rules->nextPanelButton->interactable);
        // Set to the opposite value first, so the check below passes only if clickNext() hands the
        // result over.
        form->isGagne = !won;
        rules->clickNext();
        EXPECT_FALSE(rules->node().activeSelf());
        EXPECT_TRUE(form->node().activeSelf());
        EXPECT_EQ(form->isGagne, won);
        // The next round expects the form to be closed after its first clickNext().
        form->node().setActive(false);
    }
    // The form reads the opt-in from the rules panel's toggle.
    EXPECT_EQ(form->agreeToUseData.get(), rules->agreeToUseData.get());
}

TEST_F(Panels, BrowserGetsExactlyTheAddress) {
    // Contains &, $( ) and ;, which a shell would act on if the address became part of a command
    // line.
    const std::string address = "https://example.org/r%C3%A8gles?a=1&b=$(touch x);c";
    rules->URL_Regles = address;
    rules->clickURL();
    browser.waitForHandlers();
    EXPECT_EQ(server::testing::readFile(dir / "opened"), address);

    auto& won = *panels.won->getComponent<PanoGagne>();
    won.URLtogift = "mailto:lots@example.org";
    won.openGift();
    browser.waitForHandlers();
    EXPECT_EQ(server::testing::readFile(dir / "opened"), "mailto:lots@example.org");
}

TEST_F(Panels, AddressesTheBrowserMustNotOpenAreOnlyLogged) {
    for (const char* address : {"", "file:///x#http://y", "javascript:alert(1)", "ftp://host/x"}) {
        SCOPED_TRACE(address);
        // Cleared so that the warning counted below belongs to this address.
        w.log().clear();
        rules->URL_Regles = address;
        rules->clickURL();
        // Waiting first gives the missing file its meaning: a command still running might not have
        // written it yet.
        browser.waitForHandlers();
        EXPECT_TRUE(w.log().count(log::Level::Warning) >= 1);
        EXPECT_FALSE(std::filesystem::exists(dir / "opened"));
    }
}

TEST_F(Panels, WinAndMessagePanelsShowTheirTextWhenTheyStart) {
    auto& won = *panels.won->getComponent<PanoGagne>();
    // The texts are set before activation, because the labels are expected to take them when the
    // panels start.
    won.msg = "Votre café vous attend";
    auto& message = *panels.message->getComponent<PanoError>();
    message.errorMsg = "Error : jeu fermé";
    panels.won->setActive(true);
    panels.message->setActive(true);
    w.step();
    EXPECT_EQ(won.ui_msg->text(), "Votre café vous attend");
    EXPECT_EQ(message.ui_errorMsg->text(), "Error : jeu fermé");
}

}  // namespace
}  // namespace korvel::testing
