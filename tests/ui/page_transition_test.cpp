/*
 * Drives page navigation on a small simulated scene and checks where the pages end up. Each test
 * builds a PageSet, which links three pages in a chain, adds four edge anchors and hands them all
 * to one PageTransition on the canvas. The world is stepped once before the first move, so that
 * the set has picked its current page. A test then asks for a move by link, by history or by
 * index, lets simulated time pass, and reads the current page, the page corners, the history and
 * the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine_ui/ui_scene.h"
#include "ui/page_transition.h"

namespace korvel::testing {
namespace {

using Transition = DynamicObject::Transition;
using Status = Page::Status;

// The same point serves as both anchors, so the 10 x 10 box stays tied to that point of the
// parent: {0, 0.5} is the middle of the left side, {0.5, 1} the middle of the top.
RectLayout edge(Vector2 at) {
    return {at, at, {0.5f, 0.5f}, {0, 0}, {10, 10}};
}

// Three full-screen pages A → B → C on an 800 x 600 screen; A is the first page.
struct PageSet {
    OverlayScene scene;
    Page* a = nullptr;
    Page* b = nullptr;
    Page* c = nullptr;
    PageTransition* set = nullptr;

    // The direction given to a page governs the slide that leaves it forwards, so bDirection is
    // seen in the move from B to C. C gets a fixed direction because no test moves forward from
    // it.
    explicit PageSet(Transition aDirection = Transition::SLIDELEFT,
                     Transition bDirection = Transition::SLIDELEFT) {
        Node& left = scene.add("anchorLeft", edge({0, 0.5f}));
        Node& right = scene.add("anchorRight", edge({1, 0.5f}));
        Node& top = scene.add("anchorTop", edge({0.5f, 1}));
        Node& bottom = scene.add("anchorBottom", edge({0.5f, 0}));
        // The scope stays open to the end of the constructor, so the pages, their links and the
        // anchors are all in place when it closes.
        World::BuildScope build(scene.w.world(), *scene.canvasNode);
        a = &addPage("A", aDirection);
        b = &addPage("B", bDirection);
        c = &addPage("C", Transition::SLIDELEFT);
        // Forward and backward links are separate lists and have to be filled on both sides; a
        // move looks its target up in them.
        a->isFirstPage = true;
        a->nextPages = {b};
        b->previousPages = {a};
        b->nextPages = {c};
        c->previousPages = {b};
        set = &scene.canvasNode->addComponent<PageTransition>();
        set->pages = {a, b, c};
        set->anchorLeft = rectOf(left);
        set->anchorRight = rectOf(right);
        set->anchorTop = rectOf(top);
        set->anchorBottom = rectOf(bottom);
    }
    // The layout stretches over the whole parent with no offset, so a page at rest shares its
    // corners with the canvas.
    Page& addPage(const std::string& name, Transition direction) {
        Node& node = scene.add(name, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        Page& page = node.addComponent<Page>();
        page.showTransition = direction;
        page.transitionSpeed = 0.25f;
        return page;
    }
    // 0.4 s is longer than the 0.25 s each page is given for its slide, so a move begun just
    // before is over on return.
    void settle() { scene.w.stepFor(0.4); }
    // The canvas corner is subtracted so that the result does not depend on where the canvas lies
    // in the world. A page at rest gives (0, 0); one pushed out over the top of the 600 high
    // screen gives y = 600.
    Vector2 corner(const Page& page) {
        const Vector3 p = rectOf(page.node()).worldCorners()[0];
        const Vector3 s = rectOf(*scene.canvasNode).worldCorners()[0];
        return {p.x - s.x, p.y - s.y};
    }
    const std::vector<std::string>& history() const { return set->historicPreviousPage; }
};

TEST(PageTransition, TheFirstPageIsCurrentAndItsNeighboursWaitHidden) {
    PageSet p;
    p.scene.w.step();
    EXPECT_EQ(p.set->CurrentPage.get(), p.a);
    EXPECT_TRUE(p.a->node().activeSelf());
    EXPECT_FALSE(p.b->node().activeSelf());
    EXPECT_FALSE(p.c->node().activeSelf());
    EXPECT_EQ(p.a->status, Status::CURRENT);
    EXPECT_NEAR(p.corner(*p.a).x, 0.0f, 1e-3f);
    // No code here sets pageId, so it has to be taken from the node's name during the first step.
    EXPECT_EQ(p.a->pageId, "A");
}

TEST(PageTransition, HistoryFollowsTheMovesTaken) {
    // From the first page the history is cleared instead of recording it.
    {
        PageSet p;
        p.scene.w.step();
        p.set->GotoSpecificPage(p.b);
        p.settle();
        EXPECT_EQ(p.set->CurrentPage.get(), p.b);
        EXPECT_TRUE(p.history().empty());
        EXPECT_FALSE(p.a->node().activeSelf());
        EXPECT_NEAR(p.corner(*p.b).x, 0.0f, 1e-3f);
        EXPECT_EQ(p.a->status, Status::PREV);
        // The history is empty after leaving the first page, so going back has no target and B
        // stays, although A is among its previous pages.
        p.set->GotoPreviousPage();
        p.settle();
        EXPECT_EQ(p.set->CurrentPage.get(), p.b);
    }
    // B → C records B; back from C returns to B and drops the entry.
    {
        PageSet p;
        p.scene.w.step();
        p.set->GotoSpecificPage(p.b);
        p.settle();
        p.set->GotoSpecificPage(p.c);
        p.settle();
        EXPECT_EQ(p.history(), (std::vector<std::string>{"B"}));
        EXPECT_EQ(p.set->CurrentPage.get(), p.c);
        EXPECT_TRUE(p.scene.w.log().contains("SlideLeft"));
        // The target comes from the recorded entry "B", which is used up by the move.
        p.set->GotoPreviousPage();
        p.settle();
        EXPECT_EQ(p.set->CurrentPage.get(), p.b);
        EXPECT_TRUE(p.history().empty());
        EXPECT_NEAR(p.corner(*p.b).x, 0.0f, 1e-3f);
        EXPECT_FALSE(p.c->node().activeSelf());
    }
    // A page in neither list: nothing moves, the page left is still recorded.
    {
        PageSet p;
        p.scene.w.step();
        p.set->GotoSpecificPage(p.b);
        p.settle();
        p.set->GotoSpecificPage(p.a);  // A is among B's previous pages: a backward move
        p.settle();
        EXPECT_EQ(p.set->CurrentPage.get(), p.a);
        p.b->previousPages.clear();
        p.set->GotoSpecificPage(p.c);  // not linked from A
        p.settle();
        EXPECT_EQ(p.set->CurrentPage.get(), p.a);
        EXPECT_TRUE(p.history().empty());  // A is the first page: recorded as a clear
    }
}

TEST(PageTransition, OneMoveAtATime) {
    PageSet p;
    p.scene.w.step();
    p.set->GotoSpecificPage(p.b);
    // One step starts the slide but is far from ending it, so the next two requests arrive in the
    // middle of a move.
    p.scene.w.step();
    EXPECT_TRUE(p.set->isTransiting);
    p.set->GotoSpecificPage(p.c);
    p.set->JumpToPage(2);
    // Both requests must be dropped and not queued: a queued one would leave C current or a move
    // still running here.
    p.settle();
    EXPECT_FALSE(p.set->isTransiting);
    EXPECT_EQ(p.set->CurrentPage.get(), p.b);
}

TEST(PageTransition, ABackwardMoveUndoesTheForwardSlideOfMixedDirections) {
    // A and B differ so that the second move shows whose direction counts: B leaves upwards
    // although C, the page arriving, is set to slide left.
    PageSet p(Transition::SLIDELEFT, Transition::SLIDEUP);
    p.scene.w.step();
    p.set->GotoSpecificPage(p.b);
    p.settle();
    p.set->GotoSpecificPage(p.c);
    p.scene.w.step();
    EXPECT_TRUE(p.scene.w.log().contains("SlideUp"));
    p.settle();
    EXPECT_NEAR(p.corner(*p.c).y, 0.0f, 1e-3f);
    EXPECT_NEAR(p.corner(*p.b).y, 600.0f, 1e-3f);  // pushed up and out
    p.set->GotoPreviousPage();
    p.scene.w.step();
    EXPECT_GT(p.corner(*p.b).y, 0.0f);  // coming back down from above
    p.settle();
    EXPECT_NEAR(p.corner(*p.b).y, 0.0f, 1e-3f);
    EXPECT_NEAR(p.corner(*p.b).x, 0.0f, 1e-3f);
    // C came in from below, so the way back sends it there again, one screen height under the
    // canvas.
    EXPECT_NEAR(p.corner(*p.c).y, -600.0f, 1e-3f);
}

TEST(PageTransition, JumpToPageMovesAtOnceOrSaysItCannotFindThePage) {
    PageSet p;
    p.scene.w.step();
    // Both sides of the valid range 0 to 2 are tried. Each refusal names the index in the log and
    // leaves the current page alone.
    p.set->JumpToPage(7);
    EXPECT_TRUE(p.scene.w.log().contains(log::Level::Error, "Can't find page 7"));
    p.set->JumpToPage(-1);
    EXPECT_TRUE(p.scene.w.log().contains(log::Level::Error, "Can't find page -1"));
    EXPECT_EQ(p.set->CurrentPage.get(), p.a);

    p.set->JumpToPage(1);
    // A jump also raises the transiting flag, but it needs one step to finish where a slide would
    // need 0.25 s.
    EXPECT_TRUE(p.set->isTransiting);
    p.scene.w.step();
    EXPECT_FALSE(p.set->isTransiting);
    EXPECT_EQ(p.set->CurrentPage.get(), p.b);
    EXPECT_NEAR(p.corner(*p.b).x, 0.0f, 1e-3f);
    // The two lookups go opposite ways, from page to index and from id to page; an unknown id
    // gives null.
    EXPECT_EQ(p.set->GetPage(p.b), 1);
    EXPECT_EQ(p.set->GetPage("B"), p.b);
    EXPECT_EQ(p.set->GetPage("nowhere"), nullptr);
}

TEST(PageTransition, AMissingPageOrLinkIsReportedWithoutACrash) {
    PageSet p;
    {
        World::BuildScope build(p.scene.w.world(), *p.scene.canvasNode);
        // The null entries go in before the first step, so the set already meets them while it
        // starts up.
        p.set->pages.push_back(nullptr);
    }
    p.a->nextPages.push_back(nullptr);
    p.scene.w.step();
    EXPECT_TRUE(p.scene.w.log().contains(log::Level::Warning, "missing"));
    p.set->GotoSpecificPage(nullptr);
    p.a->PlayHideTransition(0.0f);  // no previous page: nothing
    p.settle();
    EXPECT_EQ(p.set->CurrentPage.get(), p.a);
    EXPECT_FALSE(p.set->isTransiting);
}

}  // namespace
}  // namespace korvel::testing
