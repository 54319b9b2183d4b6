#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "engine/core/event.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"

namespace korvel {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kTweens = 200;
constexpr int kRoutines = 100;

// "prefix" followed by the number; appending keeps g++ 12's -Wrestrict false alarm on
// `literal + std::string` away from optimised builds.
std::string numbered(const char* prefix, int i) {
    std::string name(prefix);
    name += std::to_string(i);
    return name;
}

// A behaviour with a little work in its update, as most scripted components have.
struct Spinner : Behaviour {
    float angle = 0.0f;
    void update() override { angle += 90.0f * world().time().deltaTime(); }
};

// A behaviour whose routine waits one frame after the other.
struct Waiter : Behaviour {
    int frames = 0;
    Routine waitForever() {
        for (;;) {
            co_await nextFrame();
            ++frames;
        }
    }
    void start() override { startRoutine(waitForever()); }
};

// A scene of `behaviours` behaviours (`kRoutines` of them each running a suspended routine), with
// `kTweens` endless tweens on their nodes, warmed up so every behaviour has started.
void buildScene(World& world, int behaviours) {
    for (int i = 0; i < behaviours; ++i) {
        Node& node = world.createNode(numbered("n", i));
        if (i < kRoutines)
            node.addComponent<Waiter>();
        else
            node.addComponent<Spinner>();
        if (i < kTweens) {
            world.tweens()
                .move(node.transform(), {1.0f, 2.0f, 3.0f}, 1.0f + 0.01f * i)
                .setEase(Ease::InOutCubic)
                .setLoops(-1, LoopType::Yoyo);
        }
    }
    for (int i = 0; i < 3; ++i)
        world.step(kFrame);
}

void BM_FrameStep(benchmark::State& state) {
    World world;
    buildScene(world, static_cast<int>(state.range(0)));
    for (auto _ : state)
        world.step(kFrame);
    state.counters["behaviours"] = static_cast<double>(world.behaviourCount());
    state.counters["tweens"] = static_cast<double>(world.tweens().activeCount());
    state.counters["routines"] = static_cast<double>(world.runningRoutineCount());
}
BENCHMARK(BM_FrameStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_EventRaise(benchmark::State& state) {
    Event<int> event;
    SubscriptionBag subscriptions;
    long long sum = 0;
    for (int i = 0; i < 10; ++i)
        subscriptions += event.subscribe([&sum](int v) { sum += v; });
    int value = 0;
    for (auto _ : state)
        event.raise(++value);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EventRaise);

// `columns` x 5 boxes of 0.8 units under a few parents, as widgets stand under an augmentation
// root; a ray along +z through one column hits five of them.
void buildColliders(World& world, int colliders) {
    constexpr int kDepth = 5;
    Node& root = world.createNode("augmentation");
    root.transform().setLocalScale({2, 2, 2});
    std::vector<Node*> groups;
    for (int g = 0; g < 4; ++g)
        groups.push_back(&root.createChild(numbered("group", g)));
    for (int i = 0; i < colliders; ++i) {
        const int column = i / kDepth;
        Node& node = groups[static_cast<std::size_t>(column % 4)]->createChild(numbered("w", i));
        node.transform().setLocalPosition(
            {static_cast<float>(column % 10), static_cast<float>(column / 10), 2.0f + i % kDepth});
        node.addComponent<BoxCollider>(Vector3::zero(), Vector3(0.8f, 0.8f, 0.8f));
    }
}

// raycastAll over the scene, timed against the bare test of the same boxes already in world
// space (no tree walk, no transforms): the ratio is what the scene model costs on top.
void BM_RaycastAll(benchmark::State& state) {
    World world;
    buildColliders(world, static_cast<int>(state.range(0)));
    std::vector<Bounds> boxes;
    for (BoxCollider* c : world.sceneRoot().getComponentsInChildren<BoxCollider>())
        boxes.push_back(c->bounds());
    const Ray ray({6.0f, 0.0f, -10.0f}, Vector3::forward());

    std::size_t hits = 0;
    enum { kCast, kBoundsOnly };
    bench::Turns<2> turns;
    for (auto _ : state) {
        const auto found = turns.time(kCast, [&] { return raycastAll(world, ray); });
        turns.time(kBoundsOnly, [&] {
            int baselineHits = 0;
            for (const Bounds& b : boxes) {
                float d = 0.0f;
                baselineHits += b.intersectRay(ray, d) ? 1 : 0;
            }
            benchmark::DoNotOptimize(baselineHits);
        });
        hits = found.size();
        state.SetIterationTime(turns.last(kCast));
    }
    state.counters["colliders"] = static_cast<double>(boxes.size());
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["ratio_to_bounds_only"] = turns.ratio(kCast, kBoundsOnly);
    // Share of a 60 Hz frame one tap's cast takes.
    state.counters["frame_share"] = turns.meanMs(kCast, state.iterations()) / 1e3 * 60.0;
}
BENCHMARK(BM_RaycastAll)->Arg(500)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
