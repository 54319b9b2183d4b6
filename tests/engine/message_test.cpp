/*
 * Sends named messages to nodes and checks which component handlers run, in what order and with
 * what argument. Trackers write each call they get into a journal owned by the test, and the tests
 * compare that journal or expect it to stay empty. The journal is declared before the world, so it
 * outlives the components that hold a reference to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/scene/message_target.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

struct Recognition {
    std::string targetId;
};

// Answers "OnRecognized" with a recognition and "OnLost" without argument.
class Tracker : public Behaviour, public MessageTarget {
  public:
    // The handlers are registered in the constructor and capture this, so they work on the members
    // of this very component.
    Tracker(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {
        onMessage<Recognition>("OnRecognized", [this](const Recognition& r) {
            journal_.push_back(name_ + " recognised " + r.targetId);
        });
        onMessage("OnLost", [this] { journal_.push_back(name_ + " lost"); });
    }

  private:
    std::string name_;
    std::vector<std::string>& journal_;
};

class Silent : public Behaviour {};

TEST(SendMessage, CallsTheNamedHandlerOfEveryComponentInOrder) {
    std::vector<std::string> journal;
    TestWorld w;
    Node& node = w->createNode("target");
    node.addComponent<Tracker>("first", journal);
    node.addComponent<Silent>();
    // Disabled on purpose: unlike an inactive node, a disabled component still gets its messages.
    node.addComponent<Tracker>("second", journal).setEnabled(false);

    sendMessage(node, "OnRecognized", Recognition{"abc"});
    sendMessage(node, "OnLost");
    EXPECT_EQ(journal, (std::vector<std::string>{"first recognised abc", "second recognised abc",
                                                 "first lost", "second lost"}))
        << "disabled behaviours receive messages too";
}

TEST(SendMessage, WithoutHandlerNothingHappens) {
    std::vector<std::string> journal;
    TestWorld w;
    Node& node = w->createNode("target");
    node.addComponent<Tracker>("t", journal);
    Node& bare = w->createNode("bare");
    // Neither an unknown name with an argument nor a node without components counts as an error.
    sendMessage(node, "OnSomethingElse", 42);
    sendMessage(bare, "OnLost");
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(w.log().count(log::Level::Error), 0u);
}

TEST(SendMessage, InactiveNodesReceiveNothing) {
    std::vector<std::string> journal;
    TestWorld w;
    Node& parent = w->createNode("parent");
    Node& node = parent.createChild("target");
    node.addComponent<Tracker>("t", journal);
    // Only the parent is switched off; the target stops receiving because activity is inherited.
    parent.setActive(false);
    sendMessage(node, "OnLost");
    EXPECT_TRUE(journal.empty());
}

TEST(SendMessage, WrongArgumentTypeIsLoggedAndTheHandlerSkipped) {
    std::vector<std::string> journal;
    TestWorld w;
    Node& node = w->createNode("target");
    node.addComponent<Tracker>("t", journal);
    sendMessage(node, "OnRecognized", std::string("abc"));
    // A missing argument is as wrong as one of another type, so the two sends give two errors.
    sendMessage(node, "OnRecognized");
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(w.log().count(log::Level::Error), 2u);
    EXPECT_TRUE(w.log().contains(log::Level::Error, "OnRecognized"));
}

TEST(SendMessage, AHandlerMayDestroyTheComponentsAfterIt) {
    std::vector<std::string> journal;
    TestWorld w;
    Node& node = w->createNode("target");
    struct Destroyer : Behaviour, MessageTarget {
        explicit Destroyer(Component*& victim) {
            // Captures the test's pointer variable itself and not its value, which is still null
            // when the Destroyer is built and is filled in once the Tracker exists.
            onMessage("OnLost", [this, &victim] { world().destroyImmediate(*victim); });
        }
    };
    Component* victim = nullptr;
    node.addComponent<Destroyer>(victim);
    victim = &node.addComponent<Tracker>("victim", journal);
    // The victim comes after the Destroyer, so it is gone before its turn and the send has to skip
    // it.
    sendMessage(node, "OnLost");
    EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace korvel
