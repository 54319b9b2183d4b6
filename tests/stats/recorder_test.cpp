// The recorder on the deterministic world: when it saves, what it queues during a save, how it
// closes and quits, and the errors of events without a marker.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "stats_world.h"

namespace korvel::testing {
namespace {

using nlohmann::json;

// Fixture that drives one simulated world by hand, so a test decides at which second something
// happens. The clock starts at 09:05:07, which lets a time in the file be checked by adding
// seconds: a save at 6 s carries 9h5m13. Tests act through `w`, then read the saved file or the
// recorder's public state.
class Recorder : public ::testing::Test {
  protected:
    // Steps until the world's time reaches `seconds`.
    void stepTo(double seconds) {
        // The small tolerance absorbs rounding in the summed step times; without it a sum just
        // short of the target would cost one step more and could run past a save.
        while (w.elapsed() < seconds - 1e-9)
            w.test().step();
    }
    // Reads and parses the file again on each call, so a check sees the latest write. Text that is
    // not valid JSON throws, which fails the test.
    json saved() { return json::parse(w.statsText()); }
    // A save stamps its own time as the closing date, so this text tells which save is on disk.
    std::string closedTime() { return saved()["marker"]["markerClosedDate"]["time"]; }
    // A marker "102" found at 1 s (09:05:08) with one video layer "1002".
    void openMarker() {
        stepTo(1);
        w.findMarker("102");
        w.addContent("1002");
    }
    int doneCount() const { return done_; }

    // Declared before the world, so the folder exists when the world is built and is removed after
    // the world is gone.
    TempFolder dir;
    StatsWorld w{dir.path()};

  private:
    int done_ = 0;
    // The signal is a static member, so it is reached through the class and not through this
    // world's recorder. The counter is declared first because the callback writes to it.
    Subscription doneSubscription_ = StatsManager::sendStatsDone.subscribe([this] { ++done_; });
};

TEST_F(Recorder, SavesFiveSecondsAfterTheFindAndEveryFiveAfter) {
    openMarker();
    // Found at 1 s, so the first save is due at 6 s. The checks at 5.75 and 6.5 bracket it, as
    // those at 10.75 and 11.5 bracket the second one at 11 s.
    stepTo(5.75);
    EXPECT_FALSE(std::filesystem::exists(w.statsFile()));
    stepTo(6.5);
    EXPECT_EQ(closedTime(), "9h5m13");
    EXPECT_EQ(saved()["marker"]["markerClosedStatus"], "31");
    stepTo(10.75);
    EXPECT_EQ(closedTime(), "9h5m13");
    stepTo(11.5);
    EXPECT_EQ(closedTime(), "9h5m18");
    // From the find at 09:05:08 to the save at 09:05:18 is 10 s.
    EXPECT_EQ(saved()["marker"]["durationOnMarker"], "0m10");
}

TEST_F(Recorder, TheDocumentCarriesTheDeviceDataInItsExactForm) {
    openMarker();
    stepTo(6.5);
    // Compared as raw text and not as parsed JSON, so member order, spacing and the quoting of
    // numbers count too: the marker's orientation is a string, the content's a number.
    EXPECT_EQ(w.statsText(),
              "{\"applicationID\":\"device-42\", \"applicationName\":\"korvel-demo\", "
              "\"applicationVersion\":\"0.1.0\", \"channel\":\"demo\", "
              "\"deviceOsFamily\":\"Linux\", \"deviceOsVersion\":\"Linux 6.1.0-13-amd64\", "
              "\"language\":\"French\", \"localisation\":\"0\", \"clickOnShowHideMarker\":\"0\", "
              "\"marker\":{\"marker_ID\":\"102\", \"markerFoundDate\":{\"date\":\"2023-7-4\", "
              "\"time\":\"9h5m8\"}, \"markerClosedDate\":{\"date\":\"2023-7-4\", "
              "\"time\":\"9h5m13\"}, \"markerClosedStatus\":\"31\", \"orientation\":\"21\", "
              "\"durationOnMarker\":\"0m5\", \"contents\":[ {\"id\":\"1002\", \"isPlayed\":0, "
              "\"isPaused\":0, \"isMuted\":0, \"isFullscreen\":0, \"orientation\":21, "
              "\"eventDuration\":\"0m0\"} ]}}");
}

TEST_F(Recorder, NoSaveWhileFocusIsLostAndTheFirstOneSecondAfterItReturns) {
    openMarker();
    stepTo(6.5);
    stepTo(7);
    w.world().setApplicationFocused(false);
    EXPECT_TRUE(w.test().log().contains(log::Level::Warning, "Focus lost 2023-07-04 09:05:14"));
    // Saves would have been due at 11, 16, 21 and 26 s; the file must still hold the one from 6 s.
    stepTo(27);
    EXPECT_EQ(closedTime(), "9h5m13");
    w.world().setApplicationFocused(true);
    EXPECT_TRUE(w.test().log().contains(log::Level::Warning,
                                        "Focus restored 2023-07-04 09:05:34 after 20"));
    // Focus came back at 27 s, so the save is due at 28 s and the file is still the old one here.
    stepTo(27.75);
    EXPECT_EQ(closedTime(), "9h5m13");
    stepTo(28.5);
    EXPECT_EQ(closedTime(), "9h5m35");
    // 27 s on the marker, 20 of them out of focus.
    EXPECT_EQ(saved()["marker"]["durationOnMarker"], "0m7");
    // The five-second rhythm restarts from the save at 28 s, which puts the next one at 33 s,
    // 09:05:40.
    stepTo(33.5);
    EXPECT_EQ(closedTime(), "9h5m40");
}

TEST_F(Recorder, EventsDuringASaveAreQueuedAndAppliedOnceAfterTheWrite) {
    openMarker();
    stepTo(6);
    // At 6 s the save has begun but its file is not written yet. The events below fall into that
    // gap, which lasts until the next step.
    ASSERT_TRUE(w.recorder().LockForSaveSake());
    w.addContent("1003", "Audio");
    // The load matters for the duration checked below: a running play of a layer that never loaded
    // counts as 0m0.
    w.loaded("1002");
    w.contentEvent("1002", 1);
    EXPECT_EQ(w.recorder().historicEvents.size(), 3u);
    // The new layer waits in the queue as well, so the record being saved still has its single
    // layer.
    EXPECT_EQ(w.recorder().markerStats->contents.size(), 1u);

    // This step writes the document and then applies the queue, in that order. That is why the
    // first file shows one unplayed layer although the queue is already empty.
    w.test().step();
    EXPECT_FALSE(w.recorder().LockForSaveSake());
    EXPECT_TRUE(w.recorder().historicEvents.empty());
    json first = saved()["marker"]["contents"];
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["isPlayed"], 0);

    // The queued events reach the disk only with the next periodic save, at 11 s.
    stepTo(11.5);
    json next = saved()["marker"]["contents"];
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0]["id"], "1002");
    EXPECT_EQ(next[0]["isPlayed"], 1);
    // Played from the queued event's own time, 09:05:13, to the save at 09:05:18.
    EXPECT_EQ(next[0]["eventDuration"], "0m5");
    EXPECT_EQ(next[1]["id"], "1003");
}

TEST_F(Recorder, CloseWithErrorDropsTheRecordAndKeepsTheLastSave) {
    openMarker();
    stepTo(6.5);
    const std::string last = w.statsText();
    w.closeMarker(true);
    EXPECT_EQ(w.recorder().markerStats, nullptr);
    // Runs past 11 and 16 s, when an open marker would have been saved again.
    stepTo(20);
    EXPECT_EQ(w.statsText(), last);
    EXPECT_FALSE(w.test().log().contains("##### Start sending stat!"));
    // With the record gone there is nothing to add the event to, so it is refused with an error.
    w.contentEvent("1002", 1);
    EXPECT_TRUE(w.test().log().contains(log::Level::Error, "No marker opened"));
}

TEST_F(Recorder, CloseWithErrorDuringASaveWritesNothing) {
    openMarker();
    stepTo(6);
    ASSERT_TRUE(w.recorder().LockForSaveSake());
    w.addContent("1003");
    w.closeMarker(true);
    // Checked without a step in between: the close itself releases the lock and empties the queue,
    // so no queued event can reach a later marker.
    EXPECT_FALSE(w.recorder().LockForSaveSake());
    EXPECT_TRUE(w.recorder().historicEvents.empty());
    // Goes beyond both the interrupted write and the next save time at 11 s; neither may create
    // the file.
    stepTo(12);
    EXPECT_FALSE(std::filesystem::exists(w.statsFile()));
}

TEST_F(Recorder, ACloseDuringAPeriodicSaveWritesTheClosingDocumentLast) {
    openMarker();
    stepTo(6);
    ASSERT_TRUE(w.recorder().LockForSaveSake());
    // Queued before the close, so it has to be applied before the closing document is written; the
    // isFullscreen check below depends on that order.
    w.contentEvent("1002", 3);
    w.closeMarker(false);
    // The record is released only after the closing document is done, so its absence marks the end
    // of the close.
    ASSERT_TRUE(w.test().stepUntil([&] { return !w.recorder().markerStats; }, 20));
    EXPECT_EQ(saved()["marker"]["markerClosedStatus"], "30");
    // The close was asked for at 6 s and keeps that time, however many steps the writing takes.
    EXPECT_EQ(closedTime(), "9h5m13");
    EXPECT_EQ(saved()["marker"]["contents"][0]["isFullscreen"], 1);
    EXPECT_FALSE(w.recorder().LockForSaveSake());
    EXPECT_TRUE(w.recorder().historicEvents.empty());
}

TEST_F(Recorder, QuitWithAnOpenMarkerSavesStatus32AndReportsDoneOnce) {
    openMarker();
    stepTo(3);
    w.quit();
    // With a layer to record, quitting has to save first, so done is not reported from within the
    // call.
    EXPECT_EQ(doneCount(), 0);
    ASSERT_TRUE(w.test().stepUntil([&] { return doneCount() == 1; }, 20));
    // No server to send to: the document stays for the next start.
    EXPECT_EQ(saved()["marker"]["markerClosedStatus"], "32");
    // Quit at 3 s is 09:05:10, before the first periodic save at 6 s, so this document can only
    // come from the quit.
    EXPECT_EQ(closedTime(), "9h5m10");
    EXPECT_EQ(w.recorder().markerStats, nullptr);
    // A second quit must neither report done again nor rewrite the document.
    w.quit();
    stepTo(12);
    EXPECT_EQ(doneCount(), 1);
    EXPECT_EQ(saved()["marker"]["markerClosedStatus"], "32");
}

// Uses its own folder and world per case instead of the fixture, since a world that has quit
// cannot serve the next case.
TEST(RecorderQuit, WithoutContentDoneIsReportedAtOnceAndOnlyOnce) {
    const struct {
        const char* name;
        bool findMarker;
    } cases[] = {{"no marker", false}, {"a marker without layers", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        StatsWorld world(folder.path());
        int done = 0;
        Subscription counted = StatsManager::sendStatsDone.subscribe([&] { ++done; });
        world.test().step();
        if (c.findMarker)
            world.findMarker("102");
        world.quit();
        // No step between quit and this check: with no layers there is nothing to save or send, so
        // done comes from within the call.
        EXPECT_EQ(done, 1);
        world.quit();
        world.test().stepFor(6);
        EXPECT_EQ(done, 1);
    }
}

TEST_F(Recorder, AMarkerWithoutLayersIsSavedAndClosedWithoutUpload) {
    stepTo(1);
    w.findMarker("102");
    stepTo(6.5);
    EXPECT_EQ(saved()["marker"]["contents"].size(), 0u);
    stepTo(11.5);
    EXPECT_EQ(closedTime(), "9h5m18");
    // An ordinary close, but without layers it writes no closing document. The last periodic save
    // stays, hence status 31 below and not 30.
    w.closeMarker(false);
    w.test().step(4);
    EXPECT_TRUE(w.test().log().contains("No tracking data found"));
    EXPECT_FALSE(w.test().log().contains("##### Start sending stat!"));
    EXPECT_EQ(saved()["marker"]["markerClosedStatus"], "31");
    stepTo(20);
    EXPECT_EQ(closedTime(), "9h5m18");
}

TEST_F(Recorder, EventsWithoutAnOpenMarkerAreRefused) {
    w.test().step();
    const struct {
        const char* name;
        std::function<void()> setUp;
    } cases[] = {
        {"before any marker", [] {}},
        {"after a close with error",
         [&] {
             w.findMarker("102");
             w.closeMarker(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        // Cleared after the set-up so that the count covers just the two events below, one error
        // for each.
        w.test().log().clear();
        w.markerEvent("1");
        w.contentEvent("1002", 1);
        EXPECT_EQ(w.test().log().count(log::Level::Error), 2u);
        EXPECT_TRUE(w.test().log().contains(log::Level::Error, "No marker opened"));
        // The refused marker event must not leave its text behind for a later marker.
        EXPECT_EQ(w.recorder().toggleMarkerPlane, "0");
    }
}

TEST_F(Recorder, TheShowHideMarkerTextOutlivesTheMarker) {
    openMarker();
    w.markerEvent("1");
    stepTo(6.5);
    EXPECT_EQ(saved()["clickOnShowHideMarker"], "1");
    w.closeMarker(true);
    // The text is held by the recorder and not by the marker's record, so dropping the first
    // record leaves it in place for marker 103.
    w.findMarker("103");
    w.addContent("1004");
    stepTo(12);
    EXPECT_EQ(saved()["marker"]["marker_ID"], "103");
    EXPECT_EQ(saved()["clickOnShowHideMarker"], "1");
}

TEST_F(Recorder, ANewMarkerNeverOverwritesADocumentLeftUnsent) {
    stepTo(1);
    w.findMarker("102");
    stepTo(6.5);
    w.closeMarker(false);  // no content: nothing sent, the periodic document stays
    const std::string left = w.statsText();
    // Finding a marker moves the leftover stats.json aside under a numbered name, so the saves for
    // 103 cannot replace it.
    w.findMarker("103");
    w.addContent("1004");
    stepTo(12.5);
    EXPECT_EQ(saved()["marker"]["marker_ID"], "103");
    const auto pending = w.recorder().folder().pendingFiles();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].filename(), "pendingStats-1.json");
    // The bytes must be unchanged: the document is renamed and not written anew. The older one
    // comes first in the list.
    EXPECT_EQ(readFileText(pending[0]), left);
    EXPECT_EQ(pending[1].filename(), "stats.json");
}

// A location service that is enabled but stays in its initialising state whatever is called, so
// the recorder's waiting has to end by itself.
class StuckLocation : public LocationService {
  public:
    bool isEnabledByUser() const override { return true; }
    void start() override {}
    void stop() override {}
    LocationServiceStatus status() const override { return LocationServiceStatus::Initializing; }
    LocationInfo lastData() const override { return {}; }
};

TEST(RecorderLocation, OneFixGoesIntoEveryDocument) {
    TempFolder folder;
    StatsWorld w(folder.path(), LocationInfo{48.8566, -2.3522});
    w.test().step();
    // Latitude and longitude in one string, separated by a space, with the sign kept.
    EXPECT_EQ(w.recorder().localisation, "48.8566 -2.3522");
    EXPECT_TRUE(w.test().log().contains(log::Level::Warning, "Ok Permission"));
    EXPECT_TRUE(w.test().log().contains(log::Level::Warning, "Running  lat:48.8566  long:-2.3522"));
}

TEST(RecorderLocation, WithoutTheServiceThePermissionIsAskedAndNoFixIsRead) {
    TempFolder folder;
    StatsWorld w(folder.path());
    w.test().step(8);
    EXPECT_EQ(w.recorder().localisation, "0");
    EXPECT_TRUE(w.test().log().contains(log::Level::Warning, "No Permission"));
    // Eight steps but a single request: the permission is not asked for again while the recorder
    // runs on.
    EXPECT_EQ(w.permissions().requestCount(kPermissionFineLocation), 1);
}

TEST(RecorderLocation, AServiceThatNeverStartsIsGivenUpAfterFiveWaits) {
    TempFolder folder;
    StatsWorld w(folder.path());
    StuckLocation stuck;
    // Put in place before the first step, so the recorder meets this service when it starts to
    // wait.
    w.world().setService<LocationService>(&stuck);
    // Still waiting after 4.5 s and given up by 5.5 s, which brackets the fifth one-second wait.
    w.test().stepFor(4.5);
    EXPECT_FALSE(w.test().log().contains("Failed To Iniyilize in 10 seconds"));
    w.test().stepFor(1);
    EXPECT_TRUE(w.test().log().contains(log::Level::Warning, "Failed To Iniyilize in 10 seconds"));
    EXPECT_EQ(w.recorder().localisation, "0");
    // `stuck` is declared after the world and so destroyed before it; the world must not keep a
    // pointer to it.
    w.world().setService<LocationService>(nullptr);
}

}  // namespace
}  // namespace korvel::testing
