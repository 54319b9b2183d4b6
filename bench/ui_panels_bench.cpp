/*
 * Measures what one frame of the UI components costs against bare engine tweens making the same
 * kind of motion. Two worlds are built before the timed loop, each with its own canvas, and every
 * iteration steps first one and then the other by a sixtieth of a second. The component world has
 * to be driven: before its step, panels that have come to rest are sent the other way and an idle
 * page set is sent to another page. The bare world runs on endless tweens and needs no driving.
 * The ratio of the two turns goes to main's goal check.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/tween/easing.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "ui/dynamic_object.h"
#include "ui/page_transition.h"
#include "ui/tween_anim_view.h"

namespace korvel {
namespace {

// Limit for framework time over bare time: 125 us against 100 us gives exactly this. The
// benchmark's counter and the goal in main both read it, so they cannot drift apart.
constexpr double kGoal = 1.25;
// kPanels and kAnims size the loops of both worlds, so changing one keeps the comparison fair. The
// bare world ends up with 40 + 2 + 8 = 50 tweens.
constexpr int kPanels = 40;
constexpr int kPages = 3;
constexpr int kAnims = 8;

Node& rectNode(World& world, Node& parent, const std::string& name, Vector2 anchor) {
    Node& node = world.createNode(name, &parent);
    auto& rect = node.addComponent<RectTransform>();
    rect.setAnchors(anchor, anchor);
    rect.setSizeDelta({10, 10});
    return node;
}

// Both worlds make their moving nodes here, so they differ only in the components and tweens added
// afterwards.
Node& fullScreen(World& world, Node& parent, const std::string& name) {
    Node& node = world.createNode(name, &parent);
    auto& rect = node.addComponent<RectTransform>();
    rect.setAnchors({0, 0}, {1, 1});
    rect.setSizeDelta({0, 0});
    node.addComponent<Image>();
    return node;
}

// The width of 1080 is also the distance of the bare moves, which therefore cover one full screen
// width.
Node& canvasOf(World& world) {
    world.screen().setSize(1080, 1920);
    Node& canvas = world.createNode("Canvas");
    canvas.addComponent<RectTransform>();
    canvas.addComponent<Canvas>();
    return canvas;
}

// The UI framework at work: 40 panels sliding in and out without a pause, a page set moving
// forward and back, and a view of eight endless turns.
struct Framework {
    // Owns the nodes whose components `panels` and `set` point to, so those pointers must not be
    // deleted or used after it.
    World world;
    std::vector<DynamicObject*> panels;
    PageTransition* set = nullptr;

    Framework() {
        Node& canvas = canvasOf(world);
        // Stays open until the constructor returns, so it also covers the fields set after each
        // addComponent, such as playOnEnable.
        World::BuildScope scope(world, canvas);
        RectTransform& anchorLeft =
            *rectNode(world, canvas, "anchorLeft", {0, 0.5f}).getComponent<RectTransform>();
        RectTransform& anchorRight =
            *rectNode(world, canvas, "anchorRight", {1, 0.5f}).getComponent<RectTransform>();
        for (int i = 0; i < kPanels; ++i) {
            Node& node = fullScreen(world, canvas, "panel" + std::to_string(i));
            auto& panel = node.addComponent<DynamicObject>();
            panel.transitionSpeed = 0.5f;
            panel.anchorLeft = anchorLeft;
            panel.anchorRight = anchorRight;
            panels.push_back(&panel);
        }
        Node& tutorial = fullScreen(world, canvas, "tutorial");
        set = &tutorial.addComponent<PageTransition>();
        set->anchorLeft = anchorLeft;
        set->anchorRight = anchorRight;
        Page* previous = nullptr;
        // Links neighbours both ways: page 1 gets page 0 as previous and page 2 as next. The last
        // page is given no next page.
        for (int i = 0; i < kPages; ++i) {
            Page& page =
                fullScreen(world, tutorial, "page" + std::to_string(i)).addComponent<Page>();
            page.isFirstPage = i == 0;
            page.transitionSpeed = 0.5f;
            if (previous) {
                previous->nextPages = {&page};
                page.previousPages = {previous};
            }
            set->pages.push_back(&page);
            previous = &page;
        }
        Node& icon = fullScreen(world, canvas, "icon");
        auto& view = icon.addComponent<TweenAnimView>();
        for (int i = 0; i < kAnims; ++i) {
            TweenAnim turn;
            turn.animType = TweenAnim::AnimType::ROTATEZ;
            turn.animParam = 30.0f + static_cast<float>(i);
            turn.animDuration = 0.5f;
            turn.animLoop = -1;
            view.anims.push_back(turn);
        }
        view.playOnEnable = true;
    }

    // One frame before timing. The constructor only marks page 0 as the first one and sets no
    // current page, which step() asks for.
    void start() { world.step(1.0f / 60.0f); }
    // Keeps every panel sliding, in then out, and the page set moving: forward to the last
    // page, then back to the first.
    [[gnu::noinline]] void step() {
        // A panel in any other state is still sliding and is left to finish.
        for (DynamicObject* panel : panels) {
            if (panel->statusDO == DynamicObject::StatusDO::HIDE)
                panel->PlayShowTransition();
            else if (panel->statusDO == DynamicObject::StatusDO::SHOW)
                panel->PlayHideTransition();
        }
        // With three pages the order is 0, 1, 2 and then a jump to 0; a new move is asked for only
        // once the last has ended.
        if (!set->isTransiting) {
            const int index = set->GetPage(set->CurrentPage.get());
            Page* target =
                set->pages[static_cast<std::size_t>(index == kPages - 1 ? 0 : index + 1)].get();
            if (index == kPages - 1)
                set->JumpToPage(0);
            else
                set->GotoSpecificPage(target);
        }
        world.step(1.0f / 60.0f);
    }
};

// The same nodes moved by as many bare engine tweens: one endless yo-yo move per panel, one per
// moving page, one endless turn per animation.
struct BareTweens {
    World world;

    BareTweens() {
        Node& canvas = canvasOf(world);
        TweenManager& tweens = world.tweens();
        for (int i = 0; i < kPanels; ++i) {
            Node& node = fullScreen(world, canvas, "panel" + std::to_string(i));
            // The move is an offset from the panel's own place, and the yo-yo brings it back, so
            // endless loops do not make it drift.
            tweens.move(node.transform(), {-1080, 0, 0}, 0.5f)
                .setRelative()
                .setSnapping()
                .setEase(Ease::InOutCubic)
                .setLoops(-1, LoopType::Yoyo);
        }
        Node& tutorial = fullScreen(world, canvas, "tutorial");
        // Two pages, not kPages: only pages in motion need a tween here.
        for (int i = 0; i < 2; ++i) {
            Node& page = fullScreen(world, tutorial, "page" + std::to_string(i));
            tweens.move(page.transform(), {-1080, 0, 0}, 0.5f)
                .setRelative()
                .setEase(Ease::InOutCubic)
                .setLoops(-1, LoopType::Yoyo);
        }
        Node& icon = fullScreen(world, canvas, "icon");
        for (int i = 0; i < kAnims; ++i)
            tweens
                .localRotate(icon.transform(), {0, 0, 30.0f + static_cast<float>(i)}, 0.5f,
                             RotateMode::LocalAxisAdd)
                .setEase(Ease::OutCirc)
                .setLoops(-1, LoopType::Restart);
    }
    [[gnu::noinline]] void step() { world.step(1.0f / 60.0f); }
};

// One frame step of the framework against one of the bare tweens, alternated in the same run.
void BM_SlidingPanelsFrameStep(benchmark::State& state) {
    // The page set logs every jump back; the terminal is not what is measured.
    log::setMinimumLevel(log::Level::Warning);
    Framework framework;
    BareTweens bare;
    // Each world takes one frame before timing, so the cost of the very first step stays out of
    // the ratio.
    framework.start();
    bare.step();
    enum { kFramework, kBare };
    bench::Turns<2> turns;
    for (auto _ : state) {
        turns.time(kFramework, [&] { framework.step(); });
        turns.time(kBare, [&] { bare.step(); });
        state.SetIterationTime(turns.last(kFramework));
    }
    state.counters["ratio_to_bare_tweens"] = turns.ratio(kFramework, kBare);
    state.counters["goal"] = kGoal;
}
// The reported time is the framework's turn alone, as handed to SetIterationTime; the bare turn
// shows only through the ratio.
BENCHMARK(BM_SlidingPanelsFrameStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    // The counter name must stay the same as the key the benchmark writes.
    return korvel::bench::runWithGoals(argc, argv,
                                       {{.label = "Sliding panels frame step vs bare tweens",
                                         .limit = korvel::kGoal,
                                         .counter = "ratio_to_bare_tweens"}});
}
