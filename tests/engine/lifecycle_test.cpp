/*
 * Fixes the order in which a behaviour's hooks run and the moment at which destroyed nodes
 * disappear, then checks transforms, templates and lookups. `Recorder` writes its hooks to a
 * journal, and the tests compare that journal after stepping the world. Adding a component to an
 * active node awakes it at once, whereas `start` waits for a frame and destruction for the end of
 * one. Journals are declared before the world because tearing it down can still write to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// Records every hook into a shared journal, prefixed with its node's name.
class Recorder : public Behaviour {
  public:
    // Keeps a reference, so the journal must live longer than the component.
    explicit Recorder(std::vector<std::string>& journal) : journal_(journal) {}
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("lateUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }

  private:
    // The node's name is read in every hook, so the node still has to be usable in `onDestroy`.
    void note(const char* hook) { journal_.push_back(node().name() + "." + hook); }
    std::vector<std::string>& journal_;
};

TEST(Lifecycle, HooksRunInEngineOrderAndStartOnce) {
    std::vector<std::string> j;  // outlives the world, which reports to it when torn down
    TestWorld w;
    Node& n = w->createNode("a");
    n.addComponent<Recorder>(j);
    // Both hooks have run inside `addComponent`, before any step.
    EXPECT_EQ(j, (std::vector<std::string>{"a.awake", "a.onEnable"}));
    w.step(2);
    EXPECT_EQ(j, (std::vector<std::string>{"a.awake", "a.onEnable", "a.start", "a.update",
                                           "a.lateUpdate", "a.update", "a.lateUpdate"}));
    j.clear();
    w->destroy(n);
    // `destroy` only marks the node. The next step still updates it, then disables and destroys
    // it, as the last comparison shows.
    EXPECT_TRUE(j.empty()) << "destroy is deferred";
    w.step();
    EXPECT_EQ(j,
              (std::vector<std::string>{"a.update", "a.lateUpdate", "a.onDisable", "a.onDestroy"}));
}

TEST(Lifecycle, InactiveNodeDefersAwakeUntilActivated) {
    std::vector<std::string> j;  // outlives the world, which reports to it when torn down
    TestWorld w;
    Node& n = w->createNode("a");
    // Must come before the component is added, since an active node would awake it at once.
    n.setActive(false);
    n.addComponent<Recorder>(j);
    w.step();
    EXPECT_TRUE(j.empty());
    n.setActive(true);
    w.step();
    EXPECT_EQ(j, (std::vector<std::string>{"a.awake", "a.onEnable", "a.start", "a.update",
                                           "a.lateUpdate"}));
}

TEST(Lifecycle, DeactivatingParentDisablesChildrenAndReenableSkipsStart) {
    std::vector<std::string> j;  // outlives the world, which reports to it when torn down
    TestWorld w;
    Node& parent = w->createNode("p");
    Node& child = parent.createChild("c");
    child.addComponent<Recorder>(j);
    w.step();
    j.clear();
    parent.setActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    // A whole frame passes without any hook reaching the child.
    w.step();
    parent.setActive(true);
    w.step();
    // Neither `awake` nor `start` appears again, because both ran in the first step.
    EXPECT_EQ(j,
              (std::vector<std::string>{"c.onDisable", "c.onEnable", "c.update", "c.lateUpdate"}));
}

TEST(Lifecycle, DisabledBehaviourAwakesButDoesNotUpdate) {
    std::vector<std::string> j;  // outlives the world, which reports to it when torn down
    TestWorld w;
    Node& n = w->createNode("a");
    auto& r = n.addComponent<Recorder>(j);
    // The component was enabled when added, so `onEnable` has already run and disabling it gives
    // `onDisable`. No frame has seen it enabled yet, which is why `start` comes only after it is
    // enabled again.
    r.setEnabled(false);
    w.step();
    EXPECT_EQ(j, (std::vector<std::string>{"a.awake", "a.onEnable", "a.onDisable"}));
    j.clear();
    r.setEnabled(true);
    w.step();
    EXPECT_EQ(j, (std::vector<std::string>{"a.onEnable", "a.start", "a.update", "a.lateUpdate"}));
}

TEST(Lifecycle, BehaviourAddedDuringUpdateStartsNextFrame) {
    std::vector<std::string> j;  // outlives the world, which reports to it when torn down
    TestWorld w;
    struct Spawner : Behaviour {
        std::vector<std::string>* j;
        bool spawned = false;
        void update() override {
            // Limits the spawner to one node; without it the second step would add another and its
            // hooks would join the journal.
            if (spawned)
                return;
            spawned = true;
            // `awake` and `onEnable` run right here, inside the spawner's `update`, but the new
            // behaviour is not taken into the current frame: its `start` and first `update` come
            // in the next step.
            world().createNode("late").addComponent<Recorder>(*j);
        }
    };
    w->createNode("s").addComponent<Spawner>().j = &j;
    w.step();
    EXPECT_EQ(j, (std::vector<std::string>{"late.awake", "late.onEnable"}));
    w.step();
    EXPECT_EQ(j, (std::vector<std::string>{"late.awake", "late.onEnable", "late.start",
                                           "late.update", "late.lateUpdate"}));
}

TEST(Lifecycle, NeverAwokenBehaviourGetsNoDestroy) {
    std::vector<std::string> j;  // outlives the world, which reports to it when torn down
    TestWorld w;
    Node& n = w->createNode("a");
    n.setActive(false);
    n.addComponent<Recorder>(j);
    // The node goes without ever having been active. As `awake` did not run, there is nothing for
    // `onDisable` or `onDestroy` to undo, and neither is called.
    w->destroy(n);
    w.step();
    EXPECT_TRUE(j.empty());
}

TEST(Destroy, RefsBecomeNullAtEndOfFrameForWholeSubtree) {
    std::vector<std::string> j;
    TestWorld w;
    Node& parent = w->createNode("p");
    Node& child = parent.createChild("c");
    // A `Ref` does not keep its target alive: it turns false once the target is destroyed. Here
    // that must hold for the node, its child and the child's component alike.
    Ref<Recorder> behaviour = child.addComponent<Recorder>(j);
    Ref<Node> parentRef = parent;
    Ref<Node> childRef = child;
    w->destroy(parent);
    // The refs stay valid until the frame ends, so code that runs later in the same frame can
    // still use them.
    EXPECT_TRUE(parentRef);
    EXPECT_TRUE(childRef);
    w.step();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(behaviour);
    EXPECT_EQ(w->sceneRoot().childCount(), 0u);
}

TEST(Destroy, OnDestroyMayDestroyOthersInTheSameFrame) {
    TestWorld w;
    Node& other = w->createNode("other");
    Ref<Node> otherRef = other;
    struct Chain : Behaviour {
        Ref<Node> next;
        void onDestroy() override {
            // Asks for another destruction while destructions are being carried out. One step must
            // finish both, so the pending work has to be taken up until none is left.
            if (next)
                world().destroy(*next);
        }
    };
    Node& first = w->createNode("first");
    first.addComponent<Chain>().next = other;
    w->destroy(first);
    w.step();
    EXPECT_FALSE(otherRef);
}

TEST(Destroy, ComponentAloneKeepsItsNode) {
    std::vector<std::string> j;  // outlives the world, which reports to it when torn down
    TestWorld w;
    Node& n = w->createNode("a");
    Ref<Recorder> r = n.addComponent<Recorder>(j);
    // Passing a component instead of a node removes just that component; the node stays and can
    // still be referenced.
    w->destroy(*r);
    w.step();
    EXPECT_FALSE(r);
    EXPECT_EQ(n.getComponent<Recorder>(), nullptr);
    EXPECT_TRUE(Ref<Node>(n));
}

TEST(Transform, ParentingKeepsWorldPoseWhenAsked) {
    TestWorld w;
    Node& a = w->createNode("a");
    a.transform().setLocalPosition({1, 2, 3});
    a.transform().setLocalEulerAngles({0, 90, 0});
    a.transform().setLocalScale({2, 2, 2});
    Node& b = w->createNode("b");
    b.transform().setPosition({5, 0, 0});
    // With true, the local values are recomputed so that the world pose stays. For `b` to remain
    // at (5, 0, 0) with scale 1, its local position becomes (1.5, -1, 2) and its local scale 0.5.
    b.transform().setParent(&a.transform(), true);
    const Vector3 p = b.transform().position();
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, 0, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    EXPECT_NEAR(b.transform().lossyScale().x, 1, 1e-4);
    EXPECT_EQ(b.parent(), &a);

    Node& c = w->createNode("c");
    c.transform().setLocalPosition({1, 0, 0});
    // With false, the local values stay as they are and the world pose follows the new parent.
    c.transform().setParent(&a.transform(), false);
    // Local (1,0,0) under a turned 90 degrees about y and scaled 2 lands at a + (0,0,-2).
    const Vector3 q = c.transform().position();
    EXPECT_NEAR(q.x, 1, 1e-4);
    EXPECT_NEAR(q.z, 1, 1e-4);
}

TEST(Transform, FindSiblingOrderAndCycleRefusal) {
    TestWorld w;
    Node& root = w->createNode("root");
    Node& a = root.createChild("a");
    Node& b = root.createChild("b");
    a.createChild("leaf");
    EXPECT_EQ(root.find("a/leaf")->name(), "leaf");
    // A path is followed name by name from the node, and a missing step gives null.
    EXPECT_EQ(root.find("b/leaf"), nullptr);
    b.transform().setAsFirstSibling();
    EXPECT_EQ(&root.child(0), &b);
    // Moving `b` to the front pushes `a` from index 0 to 1.
    EXPECT_EQ(a.transform().siblingIndex(), 1);
    root.transform().setParent(&a.transform());
    // The refused move leaves the node at the top level, where `parent()` is null.
    EXPECT_EQ(root.parent(), nullptr) << "a node cannot move below itself";
}

TEST(Templates, InstantiateAwakesAfterTheWholeTreeExists) {
    TestWorld w;
    struct FindsChild : Behaviour {
        bool sawChild = false;
        // The template adds this component before it creates the child, so the search succeeds
        // only if `awake` is held back until the template function has returned.
        void awake() override { sawChild = node().find("child") != nullptr; }
    };
    NodeTemplate t{"widget", [](Node& root) {
                       root.addComponent<FindsChild>();
                       root.createChild("child");
                   }};
    Node& a = w->instantiate(t);
    // Passing a node builds the copy below it. `a` already has the template's own child at index
    // 0, so `b` comes after it.
    Node& b = w->instantiate(t, &a);
    EXPECT_TRUE(a.getComponent<FindsChild>()->sawChild);
    EXPECT_TRUE(b.getComponent<FindsChild>()->sawChild);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_NE(&a.child(0), &b);
}

TEST(Templates, CloneCopiesCloneableComponentsAndTransforms) {
    TestWorld w;
    struct Data : Cloneable<Data> {
        int value = 0;
    };
    Node& original = w->createNode("model");
    original.addComponent<Data>().value = 7;
    original.createChild("part").transform().setLocalPosition({0, 1, 0});
    Node& copy = w->instantiate(original);
    ASSERT_NE(copy.getComponent<Data>(), nullptr);
    EXPECT_EQ(copy.getComponent<Data>()->value, 7);
    // The clone has a component of its own with the value copied, so changing one later does not
    // touch the other.
    EXPECT_NE(copy.getComponent<Data>(), original.getComponent<Data>());
    EXPECT_EQ(copy.find("part")->transform().localPosition(), Vector3(0, 1, 0));
}

TEST(Components, FoundByTypeInChildrenHonouringInactive) {
    TestWorld w;
    struct Marker : Component {};
    Node& root = w->createNode("root");
    Node& hidden = root.createChild("hidden");
    hidden.addComponent<Marker>();
    root.createChild("shown").addComponent<Marker>();
    hidden.setActive(false);
    // Without the argument, components on inactive nodes are left out; passing true counts the
    // hidden one as well.
    EXPECT_EQ(root.getComponentsInChildren<Marker>().size(), 1u);
    EXPECT_EQ(root.getComponentsInChildren<Marker>(true).size(), 2u);
    // The hidden child comes first in order, yet the search passes over it and returns the marker
    // on the shown one.
    EXPECT_EQ(root.getComponentInChildren<Marker>(), root.find("shown")->getComponent<Marker>());
}

TEST(World, FindReturnsFirstActiveNodeByName) {
    TestWorld w;
    Node& a = w->createNode("x");
    Node& b = w->createNode("holder").createChild("x");
    a.setActive(false);
    // The inactive top-level node is skipped and the search goes on into the children of other
    // nodes.
    EXPECT_EQ(w->find("x"), &b);
    EXPECT_EQ(w->find("nope"), nullptr);
}

}  // namespace
}  // namespace korvel
