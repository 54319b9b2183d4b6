/*
 * Checks the text format of the simulated AR script, in which a line holds a time, a command and
 * its arguments. parseArScript returns a result with either the commands or an error, and the
 * tests look at both sides: the fields filled for valid lines, the order of the commands, and the
 * message for lines it refuses.
 */
#include <gtest/gtest.h>

#include "platform/simulated/ar_script.h"

namespace korvel {
namespace {

using K = ScriptCommand::Kind;

TEST(ArScript, ReadsEveryCommandWithItsArguments) {
    const auto result = parseArScript(
        "# demo\n"
        "\n"
        "0.5 recognise demo-all Affiche de démo\n"
        "1 found\n"
        "1.5 pose 1 20 -3 90 180 0\n"
        "2 press cancelButton\n"
        "2 tap 100 200\n"
        "2.5 drag 10 10 300 300 0.5\n"
        "3 pinch 640 360 100 300 1\n"
        "3 type emailInput jean.dupont@example.fr\n"
        "3 slide volume 0.25\n"
        "4 resize 720 1280\n"
        "4 turn portrait\n"
        "4 network off\n"
        "4 focus lost\n"
        "4 pause on\n"
        "5 back\n"
        "6 lost\n"
        "7 tapnode imageWidget\n"
        "8 fullscreen objectWidget\n"
        "8.5 formats GRAYSCALE RGBA8888\n"
        "9 quit\n");
    ASSERT_TRUE(result.ok()) << result.error;
    // The script has 22 lines, of which the comment and the blank one give no command. The
    // assertion also guards the fixed indices used below.
    ASSERT_EQ(result.commands.size(), 20u);
    const auto& reco = result.commands[0];
    EXPECT_EQ(reco.kind, K::Recognise);
    EXPECT_EQ(reco.name, "demo-all");
    // The text runs to the end of the line, spaces included, while the name before it is a single
    // word.
    EXPECT_EQ(reco.text, "Affiche de démo");
    // Lines are counted from 1, and the comment and the blank line count too, so an error can
    // point at the right place in the file.
    EXPECT_EQ(reco.line, 3);
    EXPECT_EQ(result.commands[2].numbers, (std::vector<double>{1, 20, -3, 90, 180, 0}));
    EXPECT_EQ(result.commands[7].text, "jean.dupont@example.fr");
    EXPECT_EQ(result.commands[8].numbers, (std::vector<double>{0.25}));
    EXPECT_EQ(result.commands[10].name, "portrait");
    EXPECT_EQ(result.commands[17].kind, K::Fullscreen);
    EXPECT_EQ(result.commands[17].name, "objectWidget");
    EXPECT_EQ(result.commands[18].kind, K::Formats);
    EXPECT_EQ(result.commands[18].text, "GRAYSCALE RGBA8888");
    EXPECT_EQ(result.commands.back().kind, K::Quit);
}

TEST(ArScript, KeepsTimeOrderAndFileOrderForEqualTimes) {
    // The latest command comes first in the text, so it must move to the end, while the two at
    // time 1 must keep their order: found, then lost.
    const auto result = parseArScript("2 back\n1 found\n1 lost\n");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.commands[0].kind, K::Found);
    EXPECT_EQ(result.commands[1].kind, K::Lost);
    EXPECT_EQ(result.commands[2].kind, K::Back);
}

TEST(ArScript, RefusesTheWholeScriptOnABadLineNamingIt) {
    struct Case {
        const char* script;
        const char* error;
    };
    // A missing number and a word in a number's place give the same message. The value "nan" has
    // its own case because common number parsers accept it.
    const Case cases[] = {
        {"1 found\nsoon found\n", "line 2: expected a time"},
        {"-1 found\n", "line 1: expected a time"},
        {"1 jump\n", "line 1: unknown command 'jump'"},
        {"1 tap 10\n", "line 1: 'tap' needs 2 number(s)"},
        {"1 tap 10 abc\n", "line 1: 'tap' needs 2 number(s)"},
        {"1 pose 1 2 3 4 5 nan\n", "line 1: 'pose' needs 6"},
        {"1 turn sideways\n", "line 1: 'turn' does not take 'sideways'"},
        {"1 press\n", "line 1: 'press' needs an argument"},
        {"1 type field\n", "line 1: 'type' needs a text"},
        {"1 found now\n", "line 1: unexpected 'now' after 'found'"},
        {"1 drag 0 0 1 1 -2\n", "line 1: a duration cannot be negative"},
        {"1 resize 0 100\n", "line 1: a screen size"},
        {"1 formats RGB888 BGR24\n", "line 1: unknown camera pixel format 'BGR24'"},
    };
    for (const auto& c : cases) {
        const auto result = parseArScript(c.script);
        EXPECT_FALSE(result.ok()) << c.script;
        EXPECT_TRUE(result.commands.empty());
        // The expected text is a fragment of the message, so wording after it may change freely.
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace korvel
