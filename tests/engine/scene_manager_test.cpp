/*
 * Checks how scene loads are requested, carried out and reported by the scene manager of a stepped
 * world. A request is only noted when it is made; at the end of a step the old top nodes are
 * destroyed, unless marked to survive, and the builder registered under the requested name fills
 * the world. The fixture records which builders ran and what behaviours saw, so the tests can tell
 * the order of events within a frame and the frame in which a request is served.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// Asks for a scene from its update, once, and notes what it sees of the scene afterwards.
class Loader : public Behaviour {
  public:
    // The journal is held by reference and is still written to from onDestroy, so it must outlive
    // the node that carries this behaviour.
    Loader(std::string scene, std::vector<std::string>& journal)
        : scene_(std::move(scene)), journal_(journal) {}
    void update() override {
        if (asked_)
            return;
        // Without this guard the behaviour would make a new request in every frame it lives
        // through.
        asked_ = true;
        world().sceneManager().loadScene(scene_);
        // Looked up right after the request: the old node must still be there, since loadScene
        // changes nothing on the spot.
        journal_.push_back(std::string("asked, scene still ") +
                           (world().find("old") ? "there" : "gone"));
    }
    void lateUpdate() override {
        journal_.push_back(std::string("late update, scene still ") +
                           (world().find("old") ? "there" : "gone"));
    }
    void onDestroy() override { journal_.push_back("old destroyed"); }

  private:
    std::string scene_;
    std::vector<std::string>& journal_;
    bool asked_ = false;
};

class SceneManagerTest : public ::testing::Test {
  protected:
    SceneManager& scenes() { return w->sceneManager(); }
    // Registers a scene whose builder makes one top node named after it.
    void addScene(const std::string& name) {
        // The name is captured by copy because the builder runs later, during a step, when the
        // caller's string may be gone.
        scenes().registerScene(name, [this, name](World& world) {
            built.push_back(name);
            world.createNode(name);
        });
    }

    std::vector<std::string> journal;  // outlives the world, whose behaviours write to it
    std::vector<std::string> built;
    TestWorld w;
};

TEST_F(SceneManagerTest, LoadTakesEffectAtTheEndOfTheFrame) {
    addScene("Splash");
    std::vector<std::string> loaded;
    auto sub = scenes().sceneLoaded.subscribe([&](const std::string& n) { loaded.push_back(n); });
    Node& old = w->createNode("old");
    old.addComponent<Loader>("Splash", journal);

    w.step();
    // All three entries come from a single step: the request in update, the late update of the
    // same frame, then the destruction.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"asked, scene still there",
                                        "late update, scene still there", "old destroyed"}));
    EXPECT_EQ(w->find("old"), nullptr);
    EXPECT_NE(w->find("Splash"), nullptr);
    EXPECT_EQ(scenes().activeSceneName(), "Splash");
    EXPECT_EQ(loaded, (std::vector<std::string>{"Splash"}));
    // Further steps without a new request must not run the builder again.
    w.step(3);
    EXPECT_EQ(built, (std::vector<std::string>{"Splash"})) << "one request, one build";
}

TEST_F(SceneManagerTest, MarkedTopNodesSurvive) {
    addScene("Menu");
    Node& keeper = w->createNode("keeper");
    keeper.surviveSceneLoad = true;
    Node& child = keeper.createChild("child");
    Node& plain = w->createNode("plain");
    Node& markedChild = plain.createChild("markedChild");
    markedChild.surviveSceneLoad = true;
    // These references turn false when their node dies, so they can be tested after the load, when
    // a plain Node& to a destroyed node could not be used.
    Ref<Node> keeperRef(keeper), childRef(child), plainRef(plain), markedRef(markedChild);

    scenes().loadScene("Menu");
    w.step();
    EXPECT_TRUE(keeperRef);
    // The child carries no mark of its own; it stays because its top node does.
    EXPECT_TRUE(childRef);
    EXPECT_FALSE(plainRef);
    EXPECT_FALSE(markedRef) << "a marked node below an unmarked one goes with it";
    EXPECT_NE(w->find("Menu"), nullptr);
}

TEST_F(SceneManagerTest, UnknownNameLogsAnErrorAndChangesNothing) {
    addScene("Menu");
    scenes().loadScene("Menu");
    w.step();
    scenes().loadScene("Missing");
    // The error is logged by the call itself, before any step.
    EXPECT_TRUE(w.log().contains(log::Level::Error, "Missing"));
    w.step(2);
    EXPECT_EQ(scenes().activeSceneName(), "Menu");
    EXPECT_NE(w->find("Menu"), nullptr);
    // A count of one shows that Menu was left alone and not torn down and built again.
    EXPECT_EQ(built.size(), 1u);
}

TEST_F(SceneManagerTest, UnknownNameDoesNotCancelAnEarlierRequest) {
    addScene("Menu");
    scenes().loadScene("Menu");
    // The refused name must not overwrite the request for Menu that is still waiting.
    scenes().loadScene("Missing");
    w.step();
    EXPECT_EQ(scenes().activeSceneName(), "Menu");
}

TEST_F(SceneManagerTest, LastRequestOfAFrameWins) {
    addScene("A");
    addScene("B");
    scenes().loadScene("A");
    scenes().loadScene("B");
    w.step();
    // A is never built at all, as opposed to being built and then replaced.
    EXPECT_EQ(built, (std::vector<std::string>{"B"}));
}

TEST_F(SceneManagerTest, RequestDuringABuildWaitsForTheNextFrame) {
    addScene("Menu");
    scenes().registerScene("Splash", [this](World& world) {
        built.push_back("Splash");
        // The flag holds while a builder runs and is down again once the step is over.
        EXPECT_TRUE(world.sceneManager().isBuilding());
        world.createNode("Splash");
        // Made while Splash is being built, so this request must be kept apart from the one being
        // served. The first step ends with Splash active and the second replaces it with Menu.
        world.sceneManager().loadScene("Menu");
    });
    scenes().loadScene("Splash");
    w.step();
    EXPECT_EQ(scenes().activeSceneName(), "Splash");
    EXPECT_NE(w->find("Splash"), nullptr);
    EXPECT_FALSE(scenes().isBuilding());
    w.step();
    EXPECT_EQ(scenes().activeSceneName(), "Menu");
    EXPECT_EQ(w->find("Splash"), nullptr);
    EXPECT_EQ(built, (std::vector<std::string>{"Splash", "Menu"}));
}

TEST_F(SceneManagerTest, RequestFromAnOldSceneBeingDestroyedIsKeptForTheNextFrame) {
    struct LoadOnDestroy : Behaviour {
        // Runs when the load of Menu is already under way and is destroying the old node. The new
        // request may neither replace Menu nor get lost, so Credits follows one step later.
        void onDestroy() override { world().sceneManager().loadScene("Credits"); }
    };
    addScene("Menu");
    addScene("Credits");
    w->createNode("old").addComponent<LoadOnDestroy>();
    scenes().loadScene("Menu");
    w.step();
    EXPECT_EQ(scenes().activeSceneName(), "Menu");
    w.step();
    EXPECT_EQ(scenes().activeSceneName(), "Credits");
    EXPECT_EQ(built, (std::vector<std::string>{"Menu", "Credits"}));
}

TEST_F(SceneManagerTest, BehavioursOfTheNewSceneStartInTheNextFrame) {
    struct Starter : Behaviour {
        explicit Starter(std::vector<std::string>& j) : journal(j) {}
        void awake() override { journal.push_back("awake"); }
        void start() override { journal.push_back("start"); }
        std::vector<std::string>& journal;
    };
    scenes().registerScene(
        "Game", [this](World& world) { world.createNode("root").addComponent<Starter>(journal); });
    scenes().loadScene("Game");
    w.step();
    // The builder runs at the end of the first step, so awake is called within that step, while
    // start has to wait for the next frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"awake"}));
    w.step();
    EXPECT_EQ(journal, (std::vector<std::string>{"awake", "start"}));
}

TEST_F(SceneManagerTest, AFailingBuilderIsLoggedAndTheWorldGoesOn) {
    addScene("Menu");
    scenes().registerScene("Broken", [](World& world) {
        // Created before the throw, so the build breaks off with a scene half made. The later load
        // of Menu must leave no trace of this node.
        world.createNode("half");
        throw std::runtime_error("template missing");
    });
    scenes().loadScene("Broken");
    w.step();
    EXPECT_TRUE(w.log().contains(log::Level::Error, "template missing"));
    // The building flag must also be cleared when a builder leaves by an exception, and the next
    // request must then work as usual.
    EXPECT_FALSE(scenes().isBuilding());
    scenes().loadScene("Menu");
    w.step();
    EXPECT_EQ(scenes().activeSceneName(), "Menu");
    EXPECT_EQ(w->find("half"), nullptr);
}

}  // namespace
}  // namespace korvel
