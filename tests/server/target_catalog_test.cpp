// The catalog swaps in new snapshots of an application's targets while queries keep using the
// one they took: a query answers at once while a new snapshot is still being built.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "camera_picture.h"
#include "server_harness.h"
#include "targets/recognition_query.h"
#include "targets/target_catalog.h"
#include "targets/target_recognizer.h"

namespace korvel::server::testing {
namespace {

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    const std::string text = readFile(file);
    return {text.begin(), text.end()};
}

// Sends the picture through the same form parsing as a recognition query, then returns the id of
// the target found, or the fallback string for a miss. std::get throws if the form was refused, so
// a broken picture cannot pass for a miss.
std::string recognised(const TargetRecognizer& recognizer, const AppTargets& targets,
                       const CameraPicture& picture) {
    MultipartForm form;
    form.parts.push_back({"picture", "c.jpg", "image/jpeg", picture.jpeg});
    form.parts.push_back({"intrinsics", std::nullopt, "", picture.intrinsics});
    const auto query = std::get<RecognitionQuery>(readRecognitionQuery(form));
    const auto found = recognizer.recognise(targets, query.picture, query.intrinsics);
    return found ? found->target.id : "";
}

TEST(TargetCatalog, QueriesAreAnsweredFromTheCurrentSnapshotWhileTheNextIsBuilt) {
    TempDir dir;
    TargetStore store(dir / "data");
    for (const std::uint64_t seed : {21u, 22u, 23u}) {
        writeGeneratedPoster(dir / "p.png", seed);
        ASSERT_EQ(store.add({"demo", "affiche-" + std::to_string(seed), "", "", 0.2, 0.15},
                            bytesOf(dir / "p.png")),
                  "");
    }
    // The two promises form a handshake: "building" tells the test that the worker has entered the
    // build, and "release" lets the worker go on.
    std::promise<void> building;
    std::promise<void> release;
    auto released = release.get_future().share();
    // The hook blocks until this thread sets "release" further down, so it must not run on this
    // thread. It must also run only once, since a second set_value would throw. The catalog is
    // declared after the promises it refers to and is therefore destroyed before them.
    TargetCatalog catalog(store, {std::chrono::milliseconds(1), [&](const std::string&) {
                                      building.set_value();
                                      released.wait();
                                  }});
    // Takes in the three posters before the worker starts, leaving the poster added later as the
    // change it has to build.
    catalog.refresh();
    catalog.start();
    const TargetRecognizer recognizer(store);
    SyntheticKeyframe k;
    k.distance = 1.6;
    k.pitch = 20;
    const CameraPicture first = generatedPosterPicture(21, k);
    // Seed 24 is not in the store yet. The same picture must miss in the old snapshot and be found
    // in the new one.
    const CameraPicture added = generatedPosterPicture(24, k);

    writeGeneratedPoster(dir / "p.png", 24);
    ASSERT_EQ(store.add({"demo", "affiche-24", "", "", 0.2, 0.15}, bytesOf(dir / "p.png")), "");
    // Without this wait the queries below could run before the build had begun and would prove
    // nothing about it.
    ASSERT_EQ(building.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The worker is held inside the build: queries still get the previous targets at once.
    const auto during = catalog.targets("demo");
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(during->targets.size(), 3u);
    EXPECT_EQ(recognised(recognizer, *during, first), "affiche-21");
    EXPECT_EQ(recognised(recognizer, *during, added), "");
    release.set_value();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The swap happens on the worker thread at an unknown moment, so the test polls. If the
    // deadline passes first, the size check below fails instead of the loop hanging.
    while (catalog.targets("demo")->targets.size() != 4 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const auto after = catalog.targets("demo");
    ASSERT_EQ(after->targets.size(), 4u);
    EXPECT_EQ(recognised(recognizer, *after, added), "affiche-24");
    EXPECT_EQ(recognised(recognizer, *after, first), "affiche-21");
    // The snapshot a query held stays whole after the swap.
    EXPECT_EQ(recognised(recognizer, *during, first), "affiche-21");
    catalog.stop();
}

}  // namespace
}  // namespace korvel::server::testing
