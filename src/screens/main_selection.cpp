/*
 * Builds the main menu and, on the same canvas, the tutorial that its last button opens. The
 * menu's other buttons call the MainMenuManager on the menu node; the tutorial's buttons call its
 * TutoManager, which is handed the three pages. Both screens are laid out in fractions of the
 * height, with fixed widths for the buttons. The tutorial is built after the menu, because it
 * needs the button that opens it.
 */
#include "screens/main_selection.h"

#include <string>

#include "engine/core/world.h"
#include "screens/shell_nodes.h"
#include "screens/shell_pictures.h"
#include "screens/shell_texts.h"
#include "screens/ui_nodes.h"
#include "shell/main_menu_manager.h"
#include "shell/tuto_manager.h"

namespace korvel {

namespace {

// Lays a button out as a row of the screen: `width` wide, between the heights y0 and y1
// (fractions of its parent), so that the rows fit a landscape screen too.
Button& row(Button& b, float y0, float y1, float width) {
    // Replaces the place that the button was created with. The height comes from the anchors
    // alone, hence the 0.
    rect(b.node(), {0.5f, y0}, {0.5f, y1}, {0, 0}, {width, 0});
    return b;
}

// One page of the tutorial: its picture and its text; `next` turns to the following page.
Node& tutorialPage(Node& tutorial, int page) {
    Node& node = tutorial.createChild("demo" + std::to_string(page));
    rect(node, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    Image& art = picture(node, "picture", tutorialPicture(page));
    rect(art.node(), {0, 0.45f}, {1, 0.85f}, {0, 0}, {-100, 0});
    // Pages count from 1 and the texts from 0, so page must be at least 1 and have an entry in the
    // table.
    Label& text = label(node, "text", kShellTexts.tutorialPages[page - 1], 44);
    rect(text.node(), {0, 0.3f}, {1, 0.45f}, {0, 0}, {-120, 0});
    return node;
}

void buildTutorial(Node& canvas, Button& open) {
    Node& tutorial = shellBackground(canvas, "Tuto");
    auto& tuto = tutorial.addComponent<TutoManager>();
    tuto.url = kTutorialUrl;
    Label& title = label(tutorial, "title", kShellTexts.tutorial, 60);
    rect(title.node(), {0, 0.88f}, {1, 0.96f}, {0, 0}, {-80, 0});
    Node& demo1 = tutorialPage(tutorial, 1);
    Node& demo2 = tutorialPage(tutorial, 2);
    Node& demo3 = tutorialPage(tutorial, 3);
    tuto.demo1 = demo1;
    tuto.demo2 = demo2;
    tuto.demo3 = demo3;

    // The zero position and size are only fillers, which row overwrites. A pointer is returned
    // because a lambda's deduced return type drops the reference and would copy the button.
    const auto at = [](Node& parent, const char* name, const char* text, float y0, float y1) {
        return &row(button(parent, name, text, {0.5f, 0}, {0, 0}, {0, 0}), y0, y1, 640);
    };
    Button& toPage2 = *at(demo1, "gotoDemo2", kShellTexts.next, 0.17f, 0.25f);
    // Capturing the reference reaches the component itself, not a local, so the callback still
    // holds after this function returns.
    toPage2.onClick.add(tuto, [&tuto] { tuto.gotoDemo2(); });
    Button& toPage3 = *at(demo2, "gotoDemo3", kShellTexts.next, 0.17f, 0.25f);
    toPage3.onClick.add(tuto, [&tuto] { tuto.gotoDemo3(); });
    Button& scan = *at(demo3, "launchAR_AUTO", kShellTexts.scan, 0.17f, 0.25f);
    scan.onClick.add(tuto, [&tuto] { tuto.launchAR_AUTO(); });
    Button& more = *at(demo3, "launchURL", kShellTexts.learnMore, 0.09f, 0.15f);
    more.onClick.add(tuto, [&tuto] { tuto.launchURL(); });
    // Child of the tutorial rather than of a page, so it does not go away when a page is hidden.
    // Its band ends at 0.07, under the lowest page button, which starts at 0.09.
    Button& back = *at(tutorial, "backToMenu", kShellTexts.back, 0.02f, 0.07f);
    back.onClick.add(tuto, [&tuto] { tuto.backToMenu(); });

    tutorial.setActive(false);
    open.onClick.add(tutorial, [&tutorial] { tutorial.setActive(true); });
}

}  // namespace

void buildMainSelection(World& world) {
    Node& canvas = screenCanvas(world);
    Node& menu = shellBackground(canvas, "Main_Selection");
    auto& manager = menu.addComponent<MainMenuManager>();
    Image& art = picture(menu, "splashPicture", splashPicture());
    rect(art.node(), {0, 0.62f}, {1, 0.86f}, {0, 0}, {0, 0});
    Label& title = label(menu, "title", kShellTexts.menuTitle, 80);
    rect(title.node(), {0, 0.88f}, {1, 0.96f}, {0, 0}, {-80, 0});
    Label& subtitle = label(menu, "subtitle", kShellTexts.menuSubtitle, 40);
    rect(subtitle.node(), {0, 0.55f}, {1, 0.61f}, {0, 0}, {-80, 0});

    // The rows of the menu, from the top.
    const auto at = [&menu](const char* name, const char* text, int index) {
        // Rows are 0.09 high with gaps of 0.03: row 0 spans 0.43 to 0.52 and row 3 spans 0.07 to
        // 0.16. A row 4 would reach down to -0.05, below the screen.
        const float top = 0.52f - index * 0.12f;
        return &row(button(menu, name, text, {0.5f, 0}, {0, 0}, {0, 0}), top - 0.09f, top, 720);
    };
    Button& scan = *at("launchAR_AUTO", kShellTexts.scan, 0);
    scan.onClick.add(manager, [&manager] { manager.launchAR_AUTO(); });
    Button& demo = *at("launchAR_DEMO", kShellTexts.demo, 1);
    demo.onClick.add(manager, [&manager] { manager.launchAR_DEMO(); });
    Button& credits = *at("launchCredit", kShellTexts.information, 2);
    credits.onClick.add(manager, [&manager] { manager.launchCredit(); });
    // Gets no manager callback: buildTutorial adds the one that shows the tutorial.
    Button& tutorial = *at("showTuto", kShellTexts.tutorial, 3);
    buildTutorial(canvas, tutorial);
}

}  // namespace korvel
