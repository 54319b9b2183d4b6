/*
 * Exercises the registry of shown 3D widgets and the loading of extra content for a name card. The
 * registry tests put counting widgets into the Face3DManager singleton and check which of them
 * closeAll, select and a marker reset close, and what happens to the list and flags. Because the
 * singleton outlives each test, the fixture clears it at both ends. The name card test instead
 * runs a whole scene against its local server: a card marker is recognised first, then a canned
 * response supplies the layer to be placed over it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/ar_test_scene.h"
#include "ar/marker_json.h"
#include "content/content_url.h"
#include "ocr/namecard_content.h"
#include "widgets/content_widgets.h"
#include "widgets/face3d_manager.h"

namespace korvel::testing {
namespace {

// A 3D model widget that counts the registry's requests to close it.
class CountingClick3D : public Click3D {
  public:
    // Counts before handing on to Click3D, so the widget still closes in the normal way and the
    // tests see real behaviour.
    void close() override {
        ++closes;
        Click3D::close();
    }
    int closes = 0;
};

class ShownContent : public ::testing::Test {
  protected:
    ShownContent() { registry.closeAll(); }
    // The destructor body runs before the members are destroyed, so the registry is emptied while
    // the scene's widgets still exist.
    ~ShownContent() override { registry.closeAll(); }

    // Three model widgets registered in order; the middle one is destroyed when `dropMiddle`.
    std::vector<CountingClick3D*> registerFaces(bool dropMiddle = false) {
        std::vector<CountingClick3D*> faces;
        for (int i = 0; i < 3; ++i) {
            auto& face =
                scene.w->createNode("face" + std::to_string(i)).addComponent<CountingClick3D>();
            // The ID equals the widget's place in the list, which is what lets select(1) spare the
            // middle one.
            face.ID = i;
            registry.listFaces.emplace_back(face);
            faces.push_back(&face);
        }
        if (dropMiddle) {
            // The widget is destroyed after it was registered, so closeAll has to cope with an
            // entry whose widget is gone. Its pointer is nulled because callers must not touch it.
            scene.w->destroy(faces[1]->node());
            scene.w.step();
            faces[1] = nullptr;
        }
        return faces;
    }

    ArTestScene scene;
    Face3DManager& registry = Face3DManager::GetInstance();
};

TEST_F(ShownContent, OneRegistryThatStartsEmpty) {
    EXPECT_EQ(&Face3DManager::GetInstance(), &registry);
    EXPECT_TRUE(registry.listFaces.empty());
    EXPECT_FALSE(registry.isShowingContent);
    EXPECT_FALSE(registry.isFullscreen);
    EXPECT_EQ(registry.selected, -1);
}

TEST_F(ShownContent, CloseAllClosesEveryLiveWidgetOnceAndResetsTheFlags) {
    const auto faces = registerFaces(true);
    registry.isShowingContent = true;
    registry.isFullscreen = true;
    // Flags and selection are set away from their defaults first, otherwise the checks after
    // closeAll would pass without any reset. A selection of -1 means none.
    registry.selected = 2;
    registry.closeAll();
    EXPECT_EQ(faces[0]->closes, 1);
    EXPECT_EQ(faces[2]->closes, 1);
    EXPECT_TRUE(registry.listFaces.empty());
    EXPECT_FALSE(registry.isShowingContent);
    EXPECT_FALSE(registry.isFullscreen);
    EXPECT_EQ(registry.selected, -1);
    // Nothing is left to close a second time.
    registry.closeAll();
    EXPECT_EQ(faces[0]->closes, 1);
}

TEST_F(ShownContent, SelectClosesEveryOtherWidget) {
    const auto faces = registerFaces();
    registry.isShowingContent = true;
    registry.select(1);
    EXPECT_EQ(registry.selected, 1);
    EXPECT_EQ(faces[0]->closes, 1);
    EXPECT_EQ(faces[1]->closes, 0);
    EXPECT_EQ(faces[2]->closes, 1);
    // The list and the flags stay as they were.
    EXPECT_EQ(registry.listFaces.size(), 3u);
    EXPECT_TRUE(registry.isShowingContent);
}

TEST_F(ShownContent, ClosingTheMarkerResetsTheRegistry) {
    scene.serveMarker("t-1", markerJson({imageLayer("img-1")}));
    scene.recognise("t-1");
    ASSERT_TRUE(scene.waitForContent());
    // The faces are registered once the marker's content is up, and on nodes without a parent,
    // apart from that content. Their counters are read after the reset, so the reset has to close
    // them without destroying them.
    const auto faces = registerFaces();
    registry.isShowingContent = true;
    registry.isFullscreen = true;
    scene.handler->OnReset();
    scene.w.step();
    for (const CountingClick3D* face : faces)
        EXPECT_EQ(face->closes, 1);
    EXPECT_TRUE(registry.listFaces.empty());
    EXPECT_FALSE(registry.isShowingContent);
    EXPECT_FALSE(registry.isFullscreen);
    EXPECT_EQ(registry.selected, -1);
}

// The marker has no layers and the type "vcard", so the card is expected to be the single widget
// at first.
TEST(NamecardFetch, TheCardHoldersContentIsPlacedOverTheCard) {
    ArTestScene scene;
    scene.serveMarker("t-1", markerJson({}, 85, 55, "vcard"));
    scene.recognise("t-1");
    ASSERT_TRUE(scene.waitForContent());
    ASSERT_EQ(scene.widgets().size(), 1u);
    auto* card = dynamic_cast<NamecardContent*>(scene.widgets()[0]);
    ASSERT_NE(card, nullptr);

    // The test builds the URL with the same function and values that the card's request must
    // produce, since the canned answer is tied to one exact target. The server wants only the path
    // and query, so the part before "/index.php" is cut off.
    const std::string url = namecardContentUrl(scene.server.baseUrl(), "t-1", "demo", "device-42",
                                               "elodie@example.com");
    const std::string target = url.substr(url.find("/index.php"));
    scene.server.setResponse(
        "GET", target,
        CannedResponse(200, markerJson({imageLayer("img-9")}, 85, 55), "application/json"));
    // The response must be in place before this call starts the fetch. The card stays at index 0,
    // so the fetched layer arrives at index 1.
    card->getMarkerContent("elodie@example.com");
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return scene.widgets().size() == 2; }));
    // The layer, and no second marker picture.
    EXPECT_EQ(scene.widgets()[1]->bddid, "img-9");
    EXPECT_EQ(dynamic_cast<MarkerContent*>(scene.widgets()[1]), nullptr);
    EXPECT_EQ(scene.server.requests().back().target, target);
    EXPECT_TRUE(scene.w.log().contains("URL = " + url));
}

}  // namespace
}  // namespace korvel::testing
