// The recorder on the real AR controller: a recognised marker's placement and close reach it
// through the controller's and the widgets' class-wide events, and the closing upload is one
// multipart POST to "index.php?WSC/send_json_stats".
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ar/ar_test_scene.h"
#include "ar/marker_json.h"
#include "platform/app_folders.h"
#include "platform/files.h"
#include "platform/temp_folder.h"
#include "stats/stats_manager.h"

namespace korvel::testing {
namespace {

TEST(StatsOnTheController, APlacedAndClosedMarkerIsPostedOnce) {
    ArTestScene scene;
    TempFolder data;
    AppFolders folders;
    folders.persistentDataPath = data.path();
    // The world is given the address of a local variable that is destroyed before the scene, which
    // is why the service is taken back at the end of the test. It is set before the recorder is
    // created, so the recorder can find its folder from the start.
    scene.w->setService<AppFolders>(&folders);
    StatsManager& recorder = scene.w->createNode("Stats").addComponent<StatsManager>();
    scene.server.setResponse("POST", "/index.php?WSC/send_json_stats",
                             CannedResponse(200, "{\"stored\":true}", "application/json"));
    const std::string base = scene.server.baseUrl();
    scene.serveMarker("t-1", markerJson({imageLayer("img-1", base), imageLayer("img-2", base)}, 400,
                                        200, "marker", base));
    scene.recognise("t-1", "Affiche");
    ASSERT_TRUE(scene.waitForContent()) << scene.w.log().text();
    // Recording has begun by the time the content is shown, with one entry for each of the two
    // image layers.
    ASSERT_NE(recorder.markerStats, nullptr);
    ASSERT_EQ(recorder.markerStats->contents.size(), 2u);

    scene.manager->OnCancel();
    // The recorder lets go of the marker's record some frames after the close, so the world is
    // stepped until it has.
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return !recorder.markerStats; }));

    std::vector<RecordedRequest> posts;
    // The server's list may hold other requests of the run, such as those that fetch the marker's
    // content, so the uploads are picked out by method.
    for (const RecordedRequest& request : scene.server.requests()) {
        if (request.method == "POST")
            posts.push_back(request);
    }
    // Stops the test if there is no upload, since the first one is read below.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].target, "/index.php?WSC/send_json_stats");
    EXPECT_NE(posts[0].header("Content-Type").find("multipart/form-data"), std::string::npos);
    ASSERT_EQ(posts[0].parts.size(), 1u);
    const RecordedPart* part = posts[0].part("json_stats");
    ASSERT_NE(part, nullptr);
    // Without a file name the part is a plain form field, not a file upload.
    EXPECT_TRUE(part->fileName.empty());
    EXPECT_EQ(part->content, recorder.json.text());
    const auto document = nlohmann::json::parse(part->content);
    EXPECT_EQ(document["channel"], "affiche");
    EXPECT_EQ(document["applicationID"], "device-42");
    EXPECT_EQ(document["marker"]["marker_ID"], "m-1");
    EXPECT_EQ(document["marker"]["markerClosedStatus"], "30");
    ASSERT_EQ(document["marker"]["contents"].size(), 2u);
    // The contents keep the order of the marker's layers.
    EXPECT_EQ(document["marker"]["contents"][0]["id"], "img-1");
    EXPECT_EQ(document["marker"]["contents"][1]["id"], "img-2");
    // Once the document has been sent, no copy may remain on disk that a later start could send
    // again.
    EXPECT_FALSE(std::filesystem::exists(recorder.folder().statsPath()));
    scene.w->setService<AppFolders>(nullptr);
}

}  // namespace
}  // namespace korvel::testing
