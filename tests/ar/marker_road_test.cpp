/*
 * Runs one marker from recognition to close with picture downloads answered by the local HTTP
 * server, then checks that the close gives everything back. The picture answers and the marker
 * description are registered first, the recognition starts the requests, and two waits cover the
 * content and its previews. References to widgets and nodes, together with the live texture count,
 * show afterwards that nothing outlived the marker.
 */
#include <gtest/gtest.h>

#include "ar/ar_test_scene.h"
#include "ar/marker_json.h"
#include "engine/render/texture2d.h"

namespace korvel::testing {
namespace {

TEST(MarkerRoad, RecognitionToCloseOverRealHttp) {
    ArTestScene scene;
    const std::string base = scene.server.baseUrl();
    // The sample texture is a temporary and is gone at the end of this statement, so it does not
    // enter the count taken below.
    const auto bytes = scene.codec.encodePng(Texture2D(16, 8));
    const std::string png(bytes.begin(), bytes.end());
    // Taken before the first download, as the base for both later comparisons.
    const std::size_t texturesBefore = Texture2D::liveCount();
    for (const char* path : {"/media/marker-low.png", "/media/img-1-low.png",
                             "/media/img-2-low.png", "/media/t.png"}) {
        scene.server.setResponse("GET", path, CannedResponse(200, png, "image/png"));
    }
    scene.serveMarker("t-1", markerJson({imageLayer("img-1", base), imageLayer("img-2", base)}, 400,
                                        200, "marker", base));

    scene.recognise("t-1", "Affiche");
    ASSERT_TRUE(scene.waitForContent()) << scene.w.log().text();
    ASSERT_TRUE(scene.waitForPreviews());
    ASSERT_EQ(scene.widgets().size(), 3u);

    // One content request, then one preview and one full picture download per widget.
    const auto requests = scene.server.requests();
    // Three widgets with two downloads each, plus the content request: 1 + 3 * 2 = 7.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].target, "/index.php?/WSC/get_content/t-1/demo/device-42/");
    // Collected while the objects exist; after the close these references can still be asked,
    // unlike raw pointers.
    std::vector<Ref<KorvelWidget>> widgets;
    std::vector<Ref<Node>> nodes;
    for (KorvelWidget* widget : scene.widgets()) {
        auto texture = widget->imagePlane->material()->mainTexture();
        ASSERT_NE(texture, nullptr) << widget->bddid;
        // The width of the encoded sample, which proves that the downloaded picture is shown and
        // not a placeholder.
        EXPECT_EQ(texture->width(), 16);
        widgets.emplace_back(*widget);
        nodes.emplace_back(widget->node());
    }
    // One texture for each widget, even though the three pictures hold the same bytes.
    EXPECT_EQ(Texture2D::liveCount(), texturesBefore + 3);

    scene.handler->OnReset();
    scene.w.step(2);
    EXPECT_EQ(scene.augmentation->childCount(), 0u);
    for (const auto& widget : widgets)
        EXPECT_FALSE(widget);
    for (const auto& node : nodes)
        EXPECT_FALSE(node);
    // Back at the starting count, so the textures are released with their widgets.
    EXPECT_EQ(Texture2D::liveCount(), texturesBefore);
    EXPECT_TRUE(scene.ar.cloudRecognitionEnabled());
    EXPECT_TRUE(scene.scanLineRenderer->enabled());
}

}  // namespace
}  // namespace korvel::testing
