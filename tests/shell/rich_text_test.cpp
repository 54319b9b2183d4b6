/*
 * Follows a link from server text to the browser. RichTextHTMLInterpreter rewrites HTML into the
 * label's own markup by a table of replacements, RichTextOpenUrl takes the id of a clicked link
 * and opens the address its table gives for it, and OpenURL opens one fixed address from a button.
 * The tests compare the resulting text, or the list of addresses the browser service was asked to
 * open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/font_metrics.h"
#include "engine/ui/label.h"
#include "engine/ui/pointer_event_data.h"
#include "engine_ui/ui_scene.h"
#include "shell/open_url.h"
#include "shell/rich_text_html_interpreter.h"
#include "shell/rich_text_open_url.h"
#include "shell_fixture.h"

namespace korvel::testing {
namespace {

RichTextHTMLInterpreter interpreter() {
    RichTextHTMLInterpreter i;
    // "</p>" gives "/n", a slash and not a backslash, which the interpreter turns into a line
    // break afterwards. So "<p>Un</p>" ends as "Un" and a newline, and a plain "a/nb" is broken
    // too.
    i.tags = {{"<b>", "<b>"},
              {"</b>", "</b>"},
              {"<strong>", "<b>"},
              {"</strong>", "</b>"},
              {"<a href=\"", "<link=\""},
              {"</a>", "</link>"},
              {"<p>", ""},
              {"</p>", "/n"}};
    return i;
}

TEST(RichTextHTMLInterpreter, ConvertsInOrder) {
    // Raw newlines become spaces before <br /> becomes a newline. The other way round, the breaks
    // just made would be lost: "ligne\n<br />suite" must give "ligne \nsuite". Only the exact
    // spelling "<br />" counts, so "<br/>" and "<br>" pass unchanged.
    const struct {
        const char* html;
        const char* rich;
    } cases[] = {
        {"", ""},
        {"un\ndeux", "un deux"},
        {"un<br />deux", "un\ndeux"},
        {"ligne\n<br />suite", "ligne \nsuite"},
        {"<strong>Gras</strong> et <b>b</b>", "<b>Gras</b> et <b>b</b>"},
        {"<a href=\"https://example.org/cgu\">CGU</a>",
         "<link=\"https://example.org/cgu\">CGU</link>"},
        {"<p>Un</p><p>Deux</p>", "Un\nDeux\n"},
        {"a/nb", "a\nb"},
        {"<br/> <br>", "<br/> <br>"},
    };
    const RichTextHTMLInterpreter i = interpreter();
    for (const auto& c : cases)
        EXPECT_EQ(i.Interpret(c.html), c.rich) << c.html;
}

TEST(RichTextHTMLInterpreter, AReplacementHoldingItsTagEndsAndAnEmptyInputChangesNothing) {
    RichTextHTMLInterpreter i;
    // Each replacement contains what it replaces, so a search that began again inside the new text
    // would not end. One pass gives "<b><b>xx".
    i.tags = {{"<b>", "<b><b>"}, {"x", "xx"}};
    EXPECT_EQ(i.Interpret("<b>x"), "<b><b>xx");
    i.outputText = "kept";
    // inputText is still empty here, and the earlier output must not be overwritten.
    i.Interpret();
    EXPECT_EQ(i.outputText, "kept");
    i.inputText = "a\nb<br />c";
    i.Interpret();
    EXPECT_EQ(i.outputText, "a b\nc");
}

struct Links : ShellWorld {
    Links() {
        opener = &w->createNode("cgu").addComponent<RichTextOpenUrl>();
        // The id "cgu" is there twice on purpose, to show that the first entry wins.
        opener->urls = {{"cgu", "https://www.example.org/korvel/cgu"},
                        {"contact", "mailto:contact@example.org"},
                        {"cgu", "https://www.example.org/ailleurs"}};
        w.step();
    }
    RichTextOpenUrl* opener = nullptr;
};

TEST(RichTextOpenUrl, ALinkOfTheTableOpensItsFirstAddressWithTheLogLine) {
    Links t;
    t.opener->OpenRichTextUrl("cgu", "conditions", 2);
    EXPECT_EQ(t.browser.opened, std::vector<std::string>{"https://www.example.org/korvel/cgu"});
    EXPECT_TRUE(t.w.log().contains(log::Level::Info, "cgu  conditions   2")) << t.w.log().text();
}

TEST(RichTextOpenUrl, IdsWithoutAnEntryOpenNothing) {
    Links t;
    // The third value is an address found in the table, but only ids are looked up, so it opens
    // nothing either.
    for (const char* id : {"inconnu", "file:///etc/passwd", "https://www.example.org/korvel/cgu",
                           "javascript:alert(1)", ""})
        t.opener->OpenRichTextUrl(id, "texte", 0);
    EXPECT_TRUE(t.browser.opened.empty());
}

TEST(RichTextOpenUrl, AClickOnALabelsLinkOpensOnlyWhatTheTableHolds) {
    OverlayScene s;
    RecordingBrowser browser;
    s.w->setService<Browser>(&browser);
    // Characters 10 pixels wide and lines 20 high: "Go here x" on the first line, "here" over
    // x 30..70 and "x" over 80..90, y 580..600.
    Node& n = s.add("cgu", RectLayout{{0, 1}, {0, 1}, {0, 1}, {}, {100, 100}});
    auto& text = n.addComponent<Label>();
    text.font = std::make_shared<FixedAdvanceFont>(0.5f, 1.0f);
    text.fontSize = 20.0f;
    // "Go " takes three characters, 30 pixels, so "here" runs from 30 to 70 and, after a space,
    // "x" from 80 to 90. The font gives 10 pixels a character: 0.5 x 20.
    text.setText("Go <link=cgu>here</link> <link=\"file:///etc/passwd\">x</link>");
    auto& opener = n.addComponent<RichTextOpenUrl>();
    opener.urls = {{"cgu", "https://www.example.org/korvel/cgu"}};
    s.w.step();
    // In turn: the "x", whose id is not in the table, the plain text "Go", and "here". Only the
    // last may open an address.
    for (const Vector2 at : {Vector2{85, 590}, Vector2{20, 590}, Vector2{35, 590}}) {
        PointerEventData click;
        click.position = at;
        opener.onPointerClick(click);
    }
    EXPECT_EQ(browser.opened, std::vector<std::string>{"https://www.example.org/korvel/cgu"});
    // The browser is declared after the scene and so destroyed before it. Taking it out of the
    // services keeps the world from holding a dead pointer.
    s.w->setService<Browser>(nullptr);
}

TEST(OpenURL, TheButtonOnItsNodeOpensItsAddress) {
    ShellWorld t;
    Node& node = t.w->createNode("OpenUrl");
    auto& button = node.addComponent<Button>();
    auto& open = node.addComponent<OpenURL>();
    open.url = "https://www.example.org/korvel";
    t.w.step();
    // The component found the button on its own node, as nothing here assigned it.
    EXPECT_EQ(open.openUrlButton.get(), &button);
    PointerEventData click;
    button.onPointerClick(click);
    EXPECT_EQ(t.browser.opened, std::vector<std::string>{"https://www.example.org/korvel"});
    // Called directly, without the button, it opens the address a second time.
    open.OpenUrl();
    EXPECT_EQ(t.browser.opened.size(), 2u);
}

}  // namespace
}  // namespace korvel::testing
