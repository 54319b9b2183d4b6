// Recognition through the real korvel-server: the sample content's posters, pictures without a
// target, bad pictures, and targets added and removed while the server runs.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "camera_picture.h"
#include "platform/vision/feature_cache.h"
#include "sample_server.h"

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;

// Adds the recognition calls to the running sample server. Tests normally start with queryUntil,
// because the server answers 503 while its index is loading; query sends a single request and
// takes whatever comes.
class RecognitionRouteTest : public SampleServerTest {
  protected:
    std::string route(const std::string& app = kApp) const { return url("recognition/" + app); }

    // Sends the two form parts the route reads: the JPEG as a file, and the camera intrinsics as a
    // plain field without file name or type.
    HttpAnswer query(const CameraPicture& picture, const std::string& app = kApp) {
        return http_.postForm(route(app), {{"picture", picture.jpeg, "camera.jpg", "image/jpeg"},
                                           {"intrinsics", picture.intrinsics, {}, {}}});
    }

    // Queries until the answer is not "still loading" and, when `until` is given, until it
    // names that target (or no target, for ""), within a long upper bound.
    HttpAnswer queryUntil(const CameraPicture& picture, std::optional<std::string> until = {}) {
        // The bound only stops a hanging test. When it passes, the last answer is returned as it
        // is, so the caller's own checks fail and show its body.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        HttpAnswer answer;
        do {
            answer = query(picture);
            const bool loaded = answer.status != 503;
            // An answer that names no target yields "" here, which is what lets a caller wait for
            // a target to disappear.
            const auto id = answer.json().value("uniqueTargetId", std::string());
            // An absent `until` accepts the first answer that isn't 503, while an empty string
            // accepts only one without a target id. After a removal, queryUntil(seen, "")
            // therefore keeps asking while the old id still comes back.
            if (loaded && (!until || *until == id))
                return answer;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        return answer;
    }

    fs::path poster(const std::string& id) const {
        return sampleContent() / "targets" / (id + ".png");
    }
    // The server's data folder sits beside the database file and has its name plus ".data". The
    // commands below must be given this same folder to change what the server serves.
    fs::path dataFolder() const { return fs::path(dbFile_.string() + ".data"); }
};

// Sets only distance, pitch and yaw; the other fields keep the defaults of SyntheticKeyframe.
SyntheticKeyframe view(double distance, double pitch, double yaw = 0.0) {
    SyntheticKeyframe k;
    k.distance = distance;
    k.pitch = pitch;
    k.yaw = yaw;
    return k;
}

TEST_F(RecognitionRouteTest, SamplePostersAreRecognisedWithTheirTrackingData) {
    struct Case {
        const char* id;
        SyntheticKeyframe state;
    };
    // One view straight on and two tilted and turned, to opposite sides.
    const Case cases[] = {{"demo-image", view(1.6, 0)},
                          {"demo-video", view(1.8, 35, 20)},
                          {"demo-audio", view(1.5, 20, -30)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const HttpAnswer answer = queryUntil(posterPicture(poster(c.id), 0.21, c.state));
        ASSERT_EQ(answer.status, 200) << answer.body;
        const auto json = answer.json();
        EXPECT_EQ(json.value("status", ""), "found");
        EXPECT_EQ(json.value("uniqueTargetId", ""), c.id);
        EXPECT_FALSE(json.value("targetName", "").empty());
        ASSERT_TRUE(json["target"].is_object());
        // The width must come back exactly as the 0.21 used to make the picture.
        EXPECT_DOUBLE_EQ(json["target"].value("width", 0.0), 0.21);
        EXPECT_GT(json.value("inliers", 0), 20);
        // The features the client tracks with, once per target.
        const HttpAnswer features = http_.get(json["target"].value("features", ""));
        ASSERT_EQ(features.status, 200);
        TempDir cache;
        // The cache finds a file by its key, so the download is stored under its hash. The load
        // below turns the same hexadecimal text into a number; it succeeds only if the name and
        // the content are what the cache expects.
        writeFile(cache / (json["target"].value("featuresHash", "") + ".feat"), features.body);
        const auto loaded =
            FeatureCache(cache.path())
                .load(std::stoull(json["target"].value("featuresHash", ""), nullptr, 16));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_GT(loaded->size(), 200u);
    }
}

TEST_F(RecognitionRouteTest, PicturesWithoutATargetAnswerNone) {
    for (const std::uint64_t seed : {901u, 902u, 903u}) {
        SyntheticKeyframe k = view(1.5, 10);
        k.visible = false;
        const HttpAnswer answer = queryUntil(generatedPosterPicture(seed, k));
        // Finding nothing is a normal answer with status 200, not an error.
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.json().value("status", ""), "none") << answer.body;
    }
    // A poster the application does not hold is no target either.
    const HttpAnswer other = queryUntil(generatedPosterPicture(77, view(1.5, 0)));
    EXPECT_EQ(other.json().value("status", ""), "none") << other.body;
}

TEST_F(RecognitionRouteTest, BadPicturesAreRefusedAndTheServerKeepsServing) {
    const CameraPicture good = posterPicture(poster("demo-image"), 0.21, view(1.6, 0));
    // Waits until the index is loaded, so that the cases below meet their own refusal and not a
    // 503.
    ASSERT_EQ(queryUntil(good, "demo-image").status, 200);
    // A 20,000 x 20,000 JPEG: a valid header, refused before anything is decoded.
    std::string huge = plainPicture(64, 64, ".jpg");
    // Looks for the JPEG frame header, marker 0xFFC0 (baseline) or 0xFFC2 (progressive). After the
    // marker come two length bytes and one precision byte, so height is at i + 5 and width at i +
    // 7, high byte first. 20000 is 0x4E20, written as 0x4E and 0x20. The loop bound keeps i + 8
    // inside the string.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        const auto b = static_cast<unsigned char>(huge[i + 1]);
        if (static_cast<unsigned char>(huge[i]) == 0xff && (b == 0xc0 || b == 0xc2)) {
            huge[i + 5] = static_cast<char>(20000 >> 8);
            huge[i + 6] = static_cast<char>(20000 & 0xff);
            huge[i + 7] = static_cast<char>(20000 >> 8);
            huge[i + 8] = static_cast<char>(20000 & 0xff);
            break;
        }
    }
    struct Case {
        const char* name;
        std::string picture;
        std::string intrinsics;
        std::string app;
        long status;
    };
    // Each case spoils one thing and keeps the rest valid, so the status can be traced to that one
    // fault.
    const Case cases[] = {
        {"empty", "", good.intrinsics, kApp, 400},
        {"truncated", good.jpeg.substr(0, good.jpeg.size() / 2), good.intrinsics, kApp, 400},
        {"1x1", plainPicture(1, 1, ".jpg"), good.intrinsics, kApp, 400},
        {"20000x20000", huge, good.intrinsics, kApp, 400},
        {"png", plainPicture(64, 64, ".png"), good.intrinsics, kApp, 400},
        {"bad intrinsics", good.jpeg, R"({"fx":-1,"fy":1,"cx":0,"cy":0})", kApp, 400},
        {"missing application", good.jpeg, good.intrinsics, "no-such-app", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = http_.postForm(
            route(c.app),
            {{"picture", c.picture, "c.jpg", "image/jpeg"}, {"intrinsics", c.intrinsics, {}, {}}});
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // A refusal must also say why, in the `error` field.
        EXPECT_FALSE(answer.json().value("error", "").empty()) << answer.body;
    }
    const HttpAnswer noPicture = http_.postForm(route(), {{"intrinsics", good.intrinsics, {}, {}}});
    EXPECT_EQ(noPicture.status, 400);
    const HttpAnswer tooLarge =
        http_.postRaw(route(), "multipart/form-data; boundary=x", std::string(50 << 20, 'x'));
    EXPECT_EQ(tooLarge.status, 413);
    // Starts the next request on a new connection, so it doesn't depend on what the refused upload
    // left behind on this one.
    http_.disconnect();
    // A single query without waiting: the index must still be loaded after all the refusals.
    const HttpAnswer after = query(good);
    EXPECT_EQ(after.json().value("uniqueTargetId", ""), "demo-image") << after.body;
}

TEST_F(RecognitionRouteTest, TargetsAddedAndRemovedWhileServingAreFoundThenForgotten) {
    const fs::path picture = dir_ / "affiche.png";
    // The same seed, 4242, makes both the poster file and the camera picture, so the picture shows
    // the poster that is added later.
    writeGeneratedPoster(picture, 4242);
    const CameraPicture seen = generatedPosterPicture(4242, view(1.6, 25, 15));
    // Must be "none" before the poster is added, or finding it afterwards would prove nothing.
    ASSERT_EQ(queryUntil(seen).json().value("status", ""), "none");

    const std::vector<std::string> add = {"targets",    "add",
                                          "--data",     dataFolder().string(),
                                          "--app",      kApp,
                                          "--id",       "affiche-4242",
                                          "--name",     "Affiche 4242",
                                          "--picture",  picture.string(),
                                          "--width",    "0.2",
                                          "--height",   "0.15",
                                          "--metadata", "campagne=hiver"};
    const CommandResult added = runServerCommand(add);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // The server isn't restarted or told of the change by the test; the query is repeated until
    // the new target shows up.
    const HttpAnswer found = queryUntil(seen, "affiche-4242");
    EXPECT_EQ(found.json().value("uniqueTargetId", ""), "affiche-4242") << found.body;
    EXPECT_EQ(found.json().value("metaData", ""), "campagne=hiver");
    EXPECT_EQ(found.json().value("targetName", ""), "Affiche 4242");

    const CommandResult listed = runServerCommand(
        {"targets", "list", "--data", dataFolder().string(), "--app", kApp, "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto list = nlohmann::json::parse(listed.out);
    ASSERT_TRUE(list.is_array());
    // The list must hold the new target and still hold a sample one, so adding didn't replace the
    // others.
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [](const auto& t) { return t.value("id", "") == "affiche-4242"; }));
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [](const auto& t) { return t.value("id", "") == "demo-image"; }));

    const CommandResult removed =
        runServerCommand({"targets", "remove", "--data", dataFolder().string(), "--app", kApp,
                          "--id", "affiche-4242"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    // The empty id makes the query repeat until the target is no longer named.
    EXPECT_EQ(queryUntil(seen, "").json().value("status", ""), "none");
}

// Compares two runs over the same data folder by what the server logs and by the number of feature
// files.
TEST_F(RecognitionRouteTest, ARestartLoadsTheSavedIndexWithoutExtractingAgain) {
    const CameraPicture good = posterPicture(poster("demo-image"), 0.21, view(1.6, 0));
    ASSERT_EQ(queryUntil(good, "demo-image").status, 200);
    // stopServer returns the server's output. The first run has to report indexing, since the
    // second is judged by the absence of that same text.
    const std::string first = stopServer();
    EXPECT_NE(first.find("indexed in"), std::string::npos) << first;
    // Counts the entries of the folder, after the server has stopped and can no longer add any.
    const auto features =
        std::distance(fs::directory_iterator(dataFolder() / "features"), fs::directory_iterator());
    start();
    // Waits for a real recognition before stopping, so the second run's output covers the loading
    // of the index.
    EXPECT_EQ(queryUntil(good, "demo-image").json().value("uniqueTargetId", ""), "demo-image");
    const std::string second = stopServer();
    EXPECT_NE(second.find("loaded from the saved index"), std::string::npos) << second;
    EXPECT_EQ(second.find("indexed in"), std::string::npos) << second;
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dataFolder() / "features"), fs::directory_iterator()),
        features);
}

}  // namespace
}  // namespace korvel::server::testing
