/*
 * Calls PerformAddContact with no plug-in, with a scripted one and across a scene change, and
 * checks the exceptions, the parsed result and the bridge node. The call sets up the bridge node,
 * hands five strings to the Contacts service of the world and parses the JSON text that comes
 * back. The handle of the bridge node is static while each test has its own world, so the tests
 * read it only after a call in theirs.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "engine/core/world.h"
#include "engine/scene/message_target.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_manager.h"
#include "platform/contacts.h"
#include "support/test_world.h"
#include "widgets/native_calculations.h"
#include "widgets/native_calculations_callback_handler.h"
#include "widgets/platform_not_supported_exception.h"

namespace korvel {
namespace {

using testing::TestWorld;

// A plug-in that answers what it is given, or fails like a phone's plug-in.
class ScriptedPlugin : public Contacts {
  public:
    std::string answer = R"({"result":7})";
    std::string arguments;
    std::string addContact(const std::string& givenName, const std::string& name,
                           const std::string& mobile, const std::string& home,
                           const std::string& email) override {
        // Joined with bars, so that one comparison shows both the order and the empty strings.
        arguments = givenName + "|" + name + "|" + mobile + "|" + home + "|" + email;
        return answer;
    }
};

TEST(NativeCalculations, WithoutAPluginEveryCallIsNotSupported) {
    TestWorld w;
    EXPECT_THROW(NativeCalculations::PerformAddContact(w.world(), "Jean", "", "01", "", "j@x.org"),
                 PlatformNotSupportedException);
    // The bridge node was still set up, once.
    ASSERT_TRUE(NativeCalculations::bridgeNode);
    Node* bridge = NativeCalculations::bridgeNode.get();
    EXPECT_EQ(bridge->name(), "PluginBridge");
    EXPECT_NE(bridge->getComponent<NativeCalculationsCallbackHandler>(), nullptr);
    EXPECT_THROW(NativeCalculations::PerformAddContact(w.world(), "Jean", "", "01", "", "j@x.org"),
                 PlatformNotSupportedException);
    // A second call reuses the node instead of making another.
    EXPECT_EQ(NativeCalculations::bridgeNode.get(), bridge);
}

TEST(NativeCalculations, PassesTheFiveStringsInOrderAndReadsTheResult) {
    TestWorld w;
    ScriptedPlugin plugin;
    w->setService<Contacts>(&plugin);
    EXPECT_EQ(NativeCalculations::PerformAddContact(w.world(), "Jean", "Dupont", "06", "01", "j@x")
                  .result,
              7);
    EXPECT_EQ(plugin.arguments, "Jean|Dupont|06|01|j@x");
    // These are refused in turn: no text, no member, a string instead of a number, an extra
    // member, an array, and a number too large for 32 bits.
    for (const char* answer : {"", "{}", R"({"result":"1"})", R"({"result":1,"x":2})", "[1]",
                               R"({"result":99999999999})"}) {
        SCOPED_TRACE(answer);
        plugin.answer = answer;
        EXPECT_THROW(NativeCalculations::PerformAddContact(w.world(), "a", "", "", "", ""),
                     std::runtime_error);
    }
    // The plug-in is declared after the world and so destroyed before it; the world must not keep
    // a pointer to it.
    w->setService<Contacts>(nullptr);
}

TEST(NativeCalculations, TheBridgeNodeOutlivesASceneChangeAndLogsThePluginsErrors) {
    TestWorld w;
    w->sceneManager().registerScene("A", [](World& world) { world.createNode("a"); });
    w->sceneManager().registerScene("B", [](World& world) { world.createNode("b"); });
    w->sceneManager().loadScene("A");
    w.step();
    EXPECT_THROW(NativeCalculations::PerformAddContact(w.world(), "", "", "", "", ""),
                 PlatformNotSupportedException);
    Node* bridge = NativeCalculations::bridgeNode.get();
    ASSERT_NE(bridge, nullptr);
    w->sceneManager().loadScene("B");
    w.step(2);
    EXPECT_EQ(w->find("a"), nullptr);
    ASSERT_NE(w->find("b"), nullptr);
    EXPECT_EQ(NativeCalculations::bridgeNode.get(), bridge);
    EXPECT_EQ(w->find("PluginBridge"), bridge);

    // std::any keeps the exact type it is given, so the text is wrapped as a std::string; a bare
    // literal would travel as a character pointer.
    sendMessage(*bridge, "HandleException", std::any(std::string("carnet plein")));
    EXPECT_TRUE(w.log().contains(log::Level::Error, "carnet plein")) << w.log().text();
}

}  // namespace
}  // namespace korvel
