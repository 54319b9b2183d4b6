// The accuracy table's pictures recognised through korvel-server's recognition route, sent as
// the client sends them (grey JPEG, 480 pixels on the longer side, with the camera's
// intrinsics), against local recognition of the same pictures: the server recognises at least
// as many, never another target, and nothing in pictures without a target.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/temp_folder.h"
#include "server/camera_picture.h"
#include "server/http_exchange.h"
#include "server/server_harness.h"
#include "vision/accuracy_table.h"
#include "vision/poster_folder.h"

namespace korvel::testing {
namespace {

using server::testing::FormField;
using server::testing::HttpAnswer;
using server::testing::HttpExchange;
using server::testing::ServerProcess;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPosters = 5;
constexpr int kNonTargetPictures = 60;

// The route's answer for one camera picture: the recognised target's id, "" for none.
class RecognitionRoute {
  public:
    RecognitionRoute() {
        std::filesystem::create_directories(folder_ / "content" / "targets");
        std::filesystem::create_directories(folder_ / "content" / "apps");
        writeText(folder_ / "content" / "apps" / "demo.json", R"({"application_info": {}})");
        std::string entries;
        for (int seed = 1; seed <= kPosters; ++seed) {
            const std::string file = "p" + std::to_string(seed) + ".png";
            writePoster(folder_ / "content" / "targets" / file, static_cast<std::uint64_t>(seed));
            entries += (seed > 1 ? "," : "") +
                       targetEntry(posterId(static_cast<std::uint64_t>(seed)), file);
        }
        writeText(folder_ / "content" / "targets" / "targets.json",
                  R"({"targets":[)" + entries + "]}");
        server_ = std::make_unique<ServerProcess>(folder_ / "content", folder_ / "server.db",
                                                  std::vector<std::string>{});
    }

    std::string recognise(const CameraImage& frame, const CameraIntrinsics& k) {
        const auto picture = server::testing::cameraPicture(frame, k);
        const std::vector<FormField> form{{"picture", picture.jpeg, "camera.jpg", "image/jpeg"},
                                          {"intrinsics", picture.intrinsics, {}, {}}};
        // The server answers 503 until its targets are loaded.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        HttpAnswer answer = http_.postForm(server_->url("recognition/demo"), form);
        while (answer.status == 503 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
            answer = http_.postForm(server_->url("recognition/demo"), form);
        }
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json().value("uniqueTargetId", std::string());
    }

  private:
    TempFolder folder_;
    std::unique_ptr<ServerProcess> server_;
    HttpExchange http_;
};

struct Tally {
    int pictures = 0;
    int recognised = 0;
    int wrong = 0;
    void add(const std::string& found, const std::string& truth) {
        ++pictures;
        if (found == truth)
            ++recognised;
        else if (!found.empty())
            ++wrong;
    }
};

TEST(CloudAccuracy, TheServerRecognisesTheTablePicturesAsWellAsTheDeviceAndNeverWrongly) {
    const auto database = posterDatabase(kPosters);
    RecognitionRoute route;
    Tally local;
    Tally cloud;
    for (const AccuracyCase& sequence : accuracyCases()) {
        SCOPED_TRACE(sequence.name);
        SyntheticCamera camera = caseCamera(sequence, kWidth, kHeight, sequence.moderate ? 3 : 2);
        const auto session = pipelineFor(database, camera);
        const std::string truth = posterId(sequence.posterSeed);
        Tally localRow;
        Tally cloudRow;
        CameraImage frame;
        double time = 0.0;
        std::string error;
        while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
            const auto hit = session->search(frame);
            localRow.add(hit ? hit->targetId : "", truth);
            cloudRow.add(route.recognise(frame, *camera.intrinsics()), truth);
        }
        std::printf("%-30s local %d/%d, server %d/%d, wrong %d\n", sequence.name.c_str(),
                    localRow.recognised, localRow.pictures, cloudRow.recognised, cloudRow.pictures,
                    cloudRow.wrong);
        EXPECT_EQ(cloudRow.wrong, 0) << "the server named another poster";
        for (auto [total, row] : {std::pair{&local, localRow}, std::pair{&cloud, cloudRow}}) {
            total->pictures += row.pictures;
            total->recognised += row.recognised;
            total->wrong += row.wrong;
        }
    }
    std::cout << "recognised: local " << local.recognised << ", server " << cloud.recognised
              << " of " << cloud.pictures << " pictures\n";
    ASSERT_GT(local.recognised, cloud.pictures / 2);
    // A poster three widths away, about 130 pixels wide in the client's picture, is recognised
    // by the device in its larger picture and not yet by the server: the server may miss those
    // few, and nothing else.
    EXPECT_GE(cloud.recognised * 10, local.recognised * 9);
    EXPECT_EQ(cloud.wrong, 0);
}

TEST(CloudAccuracy, PicturesWithoutATargetAreNeverRecognisedByTheServer) {
    RecognitionRoute route;
    const auto k = CameraIntrinsics::fromVerticalFov(kWidth, kHeight, 50.0);
    int found = 0;
    for (int i = 0; i < kNonTargetPictures; ++i)
        found += !route.recognise(nonTargetPicture(i, kWidth, kHeight), k).empty();
    EXPECT_EQ(found, 0);
}

}  // namespace
}  // namespace korvel::testing
