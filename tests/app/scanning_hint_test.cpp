// The hint of the hand-driven demo on the AR screen as korvel builds it: the terms, the tutorial
// and the menu's sections are drawn over it, never under it.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app_services.h"
#include "app/command_line.h"
#include "app/scene_builder.h"
#include "app/temp_folder.h"
#include "engine/core/world.h"
#include "support/test_http_server.h"

namespace korvel::testing {
namespace {

// Where the child named `name` of `parent` is drawn among its siblings (later ones on top).
std::optional<std::size_t> drawOrder(const Node& parent, std::string_view name) {
    const auto& children = parent.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i]->name() == name)
            return i;
    }
    return std::nullopt;
}

TEST(ScanningHint, TheTermsTheTutorialAndTheMenuCoverIt) {
    TempFolder folder("korvel-scanning-hint");
    TestHttpServer server;
    AppOptions options;
    options.headless = true;
    options.width = 1280;
    options.height = 720;
    options.fixedStep = 1.0 / 30.0;
    options.dataDir = folder.path() / "data";
    options.cacheDir = folder.path() / "cache";
    options.configDir = folder.path() / "config";
    options.contactsDir = folder.path() / "contacts";
    World world;
    world.screen().setSize(options.width, options.height);
    AppServices services(world, options, server.baseUrl());
    // The simulated camera without a script: the hint of its keys is shown.
    buildArScene(world, SceneContext{options, services});
    world.step(static_cast<float>(options.fixedStep));

    Node* canvas = world.find("Canvas");
    ASSERT_NE(canvas, nullptr);
    Node* terms = world.find("firstLaunch");
    ASSERT_NE(terms, nullptr);
    EXPECT_TRUE(terms->activeInHierarchy()) << "a first launch shows the terms";
    const auto hint = drawOrder(*canvas, "scanningHint");
    const auto layer = drawOrder(*canvas, "UILayer");
    ASSERT_TRUE(hint && layer);
    EXPECT_LT(*hint, *layer);

    std::vector<Node*> top;
    for (const auto& child : world.sceneRoot().children())
        top.push_back(child.get());
    world.notifyApplicationQuit();
    for (Node* node : top)
        world.destroyImmediate(*node);
}

}  // namespace
}  // namespace korvel::testing
