#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/scene/behaviour.h"
#include "platform/permissions.h"
#include "platform/utc_clock.h"
#include "stats/historic_events.h"
#include "stats/marker_stats.h"
#include "stats/stats_folder.h"
#include "stats/stats_json.h"
#include "stats/stats_text.h"

namespace korvel {

// The statistics recorder of the AR screen. It follows the AR controller's marker events and
// the widgets' content events, keeps the open marker's record, saves the statistics document
// to "stats.json" 5 seconds after a marker was found and every 5 seconds after, and posts the
// final document when the marker is closed or the application quits. Documents a run could not
// send are posted at the next start, oldest first.
class StatsManager : public Behaviour {
  public:
    using EmptyAction = Event<>;

    static constexpr const char* kSendUrl = "index.php?WSC/send_json_stats";
    static constexpr const char* kFormField = "json_stats";
    static constexpr float kSavePeriod = 5.0f;
    static constexpr float kSaveAfterFocus = 1.0f;
    static constexpr int kLocationWaits = 5;

    std::string jsonPathFolder;
    std::string jsonPath;
    std::string appName;
    std::string appVersion;
    std::string applicationID;
    std::string deviceOsVersion;
    std::string deviceOsFamily;
    std::string channel;
    std::string language;
    std::string localisation = "0";
    std::string toggleMarkerPlane = "0";
    // Shared with the save and the upload in flight, which finish with the record they began.
    std::shared_ptr<MarkerStats> markerStats = std::make_shared<MarkerStats>();
    StatsJson json = StatsJson::object();
    static inline EmptyAction sendStatsDone;
    std::vector<HistoricEvents> historicEvents;
    bool closeApp = false;

    void awake() override;
    void start() override;
    void onDestroy() override;
    void onApplicationFocus(bool focused) override;

    void FindMarker(const std::string& id, const std::string& channel);
    void CloseMarker(bool error);
    void AddContentStats(const std::string& idContent, const std::string& type,
                         const std::string& appearsOnMarkerDate);
    void FinishLoadContentStat(const std::string& idContent, const std::string& loadedFinishDate);
    void AddEventOnMarker(const std::string& eventHappened);
    void AddEventOnContent(const std::string& idContent, int eventHappened);
    void PushHistoricEvents();
    bool LockForSaveSake() const { return lockForSaveSake; }
    // Setting it to false also applies the queued events.
    void LockForSaveSake(bool locked);
    void GetUserLocation();
    Routine GetLatLonUsingGPS();
    void SaveJsonFileRepeat();
    Routine SaveJsonFile();
    Routine GetExperienceOnmarkerStats(std::shared_ptr<MarkerStats> record);
    void CloseApplication();

    // Final save of the closed marker and its upload. A final save that fails sends nothing:
    // its document is kept in memory and written before the next marker's saves.
    Routine SendStat();
    // Posts `document` and deletes its file once the server accepted it: a 2xx answer that is
    // neither a redirect (not followed) nor an HTML page.
    Routine PostStats(std::shared_ptr<PendingStats> document);

    static StatsJson GetDate(UtcTime date) { return statsDateNode(date); }
    static std::string ComputeDurationToString(double timeSec) {
        return statsDurationText(timeSec);
    }

    const StatsFolder& folder() const { return folder_; }
    // True once the start-up resend has ended and the device data are filled.
    bool started() const { return started_; }

  private:
    enum class PostOutcome { Delivered, Refused, Unreachable };

    Routine StartRoutine();
    // After a quit request, raises sendStatsDone once no upload is under way any more.
    void finishQuit();
    void startPeriodicSave(float delay);
    void fillDeviceData();
    void applyHistoricEvent(const HistoricEvents& entry);

    bool lockForSaveSake = false;
    StatsFolder folder_;
    SubscriptionBag subscriptions_;
    Subscription closeMarkerSubscription_;
    RoutineHandle saveRoutine_;
    std::optional<PermissionRequest> locationRequest_;
    // Text of the latest save's document, as written to "stats.json".
    std::string savedText_;
    bool lastSaveWritten_ = false;
    // The record whose document "stats.json" holds, as far as this run wrote it.
    std::weak_ptr<MarkerStats> lastSavedRecord_;
    PostOutcome lastPost_ = PostOutcome::Unreachable;
    int sendsInFlight_ = 0;
    bool quitDone_ = false;
    bool started_ = false;
};

}  // namespace korvel
