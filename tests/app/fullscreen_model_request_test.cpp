/*
 * Follows a request to show a widget's model fullscreen from the download to the event that hands
 * the model over, using a local HTTP server, the curl client, the Assimp importer and a temporary
 * cache folder. The services are registered in the test world before the request opens, then the
 * world is stepped until a model arrives or an error is logged. Afterwards the test looks at the
 * model and at the files left on disk. A separate test covers a node that has no 3D widget.
 */
#include "app/fullscreen_model_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/temp_folder.h"
#include "engine/render/mesh_renderer.h"
#include "platform/app_folders.h"
#include "platform/assimp/assimp_model_importer.h"
#include "platform/curl/curl_http_client.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "support/test_http_server.h"
#include "support/test_world.h"
#include "widgets/content_widgets.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

// An unset or empty variable falls back to the folder two levels above the running program:
// /b/tests/program gives /b. The fallback reads /proc, so it needs Linux.
fs::path sampleModel() {
    const char* build = std::getenv("KORVEL_BUILD_DIR");
    const fs::path folder = build && *build
                                ? fs::path(build)
                                : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    return folder / "sample-content" / "media" / "models" / "totem.glb";
}

// One download: what the server answers, and what must come of it.
struct RequestCase {
    const char* name;
    // The layer name, from which the name of the cached file is made.
    std::string guid;
    int status;
    // True sends the sample model, false a short text that cannot be imported.
    bool model;
    // The file the download is written to, in the cache; empty when nothing is written.
    std::string file;
    bool shown;
};

class OpeningAModel : public ::testing::TestWithParam<RequestCase> {};

TEST_P(OpeningAModel, DownloadsImportsAndAsksForTheFullscreenView) {
    const RequestCase& c = GetParam();
    TestWorld w;
    TestHttpServer server;
    PngJpegImageCodec codec;
    CurlHttpClient http(w->mainThreadQueue(), codec);
    AssimpModelImporter importer(w.world(), codec);
    TempFolder root("korvel-fullscreen-request");
    AppFolders folders;
    folders.temporaryCachePath = root.path() / "cache";
    w->setService<HttpClient>(&http);
    w->setService<ModelImporter>(&importer);
    w->setService<AppFolders>(&folders);
    const auto bytes = readFileBytes(sampleModel());
    ASSERT_TRUE(bytes.has_value());
    // The 404 case sends the real model too, so the status alone must stop it. Building the string
    // from iterators keeps the zero bytes of the binary file.
    server.setResponse("GET", "/totem",
                       CannedResponse(c.status,
                                      c.model ? std::string(bytes->begin(), bytes->end())
                                              : std::string("not a model"),
                                      "application/octet-stream"));

    Node& widgetNode = w->createNode("objectWidget");
    auto& widget = widgetNode.addComponent<Click3D>();
    widget.GUID = c.guid;
    widget.widgetUrl = server.url("/totem");
    auto& request = w->createNode("script").addComponent<FullscreenModelRequest>();
    Node* requester = nullptr;
    Node* model = nullptr;
    // Besides being checked later, `model` is the signal of success that the stepping below waits
    // for.
    Subscription shown = Click3D::showObjFullscreenRequestEvt.subscribe([&](Node* r, Node* m) {
        requester = r;
        model = m;
    });

    request.open(widgetNode);
    // Ends on either outcome, so the failing cases need not use up the time limit. A false result
    // means that neither came.
    const bool done =
        w.stepUntilReported([&] { return model || w.log().contains(log::Level::Error, ""); });
    ASSERT_TRUE(done) << w.log().text();
    EXPECT_EQ(model != nullptr, c.shown) << w.log().text();
    if (c.shown) {
        EXPECT_EQ(requester, &widgetNode);
        EXPECT_EQ(model->parent(), nullptr);
        EXPECT_FALSE(model->activeSelf()) << "handed over hidden, as a widget's copy is";
        EXPECT_FALSE(model->getComponentsInChildren<MeshRenderer>(true).empty());
    }
    // A file that fails to import is still expected in the cache; only the failed download names
    // none and skips this check.
    if (!c.file.empty()) {
        EXPECT_TRUE(fs::exists(folders.temporaryCachePath / "fullscreen" / c.file));
    }
    // Walks the whole temporary folder, not just the cache. From cache/fullscreen, `../../outside`
    // would land directly in that folder, where this search finds it.
    std::vector<fs::path> outside;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        if (entry.is_regular_file() &&
            entry.path().parent_path() != folders.temporaryCachePath / "fullscreen")
            outside.push_back(entry.path());
    }
    // The message is evaluated only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(outside.empty()) << outside.front();
}

const RequestCase kRequests[] = {
    {"the model is named after its layer", "guid-3d-totem", 200, true, "guid-3d-totem.fbx", true},
    {"a layer name that climbs out stays in the cache", "../../outside", 200, true, "model.fbx",
     true},
    {"a failed download shows nothing", "guid-3d-totem", 404, true, "", false},
    {"a file that is no model shows nothing", "guid-3d-totem", 200, false, "guid-3d-totem.fbx",
     false},
};

INSTANTIATE_TEST_SUITE_P(Requests, OpeningAModel, ::testing::ValuesIn(kRequests),
                         [](const auto& info) {
                             // GoogleTest does not take spaces or punctuation in these names, so
                             // each such character becomes an underscore. Case names must still
                             // differ after that. The cast keeps a negative char from reaching
                             // isalnum.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// No services are registered and the world is not stepped: the refusal has to come from open()
// itself, before any download.
TEST(FullscreenModelRequest, ANodeWithoutA3DWidgetIsRefused) {
    TestWorld w;
    Node& plain = w->createNode("plain");
    auto& request = w->createNode("script").addComponent<FullscreenModelRequest>();
    request.open(plain);
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "'plain' is not a 3D widget"));
}

}  // namespace
}  // namespace korvel::testing
