#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/desktop/desktop_permissions.h"
#include "platform/desktop/fixed_location_service.h"
#include "platform/device.h"
#include "platform/http_client.h"
#include "platform/temp_folder.h"
#include "platform/utc_clock.h"
#include "stats/stats_manager.h"
#include "support/test_world.h"
#include "widgets/korvel_widget.h"

namespace korvel::testing {

class StatsDevice : public Device {
  public:
    std::string deviceUniqueIdentifier() const override { return "device-42"; }
    std::string operatingSystem() const override { return "Linux 6.1.0-13-amd64"; }
    OperatingSystemFamily operatingSystemFamily() const override {
        return OperatingSystemFamily::Linux;
    }
    std::string systemLanguage() const override { return "French"; }
    NetworkReachability internetReachability() const override {
        return NetworkReachability::ReachableViaLocalAreaNetwork;
    }
};

// 4 July 2023, 09:05:07 UTC: the time the recorder's world starts at.
UtcTime statsEpoch();

// A world with a statistics recorder on a fresh data folder. The UTC clock follows the world's
// time from statsEpoch(), so every recorded time is known exactly. Frames last 0.25 s.
class StatsWorld {
  public:
    explicit StatsWorld(const std::filesystem::path& dataFolder,
                        std::optional<LocationInfo> fix = std::nullopt);
    ~StatsWorld();

    World& world() { return test_.world(); }
    TestWorld& test() { return test_; }
    StatsManager& recorder() { return *recorder_; }
    DesktopPermissions& permissions() { return permissions_; }
    // Makes the recorder's posts go to `baseUrl` through `http`.
    void connect(HttpClient& http, const std::string& baseUrl);

    // Seconds of world time since the start.
    double elapsed();
    UtcTime now() const { return clock_.now(); }

    // What the AR controller and the widgets raise.
    void findMarker(const std::string& id, const std::string& channel = "demo");
    void addContent(const std::string& id, const std::string& type = "VideoMp4");
    void loaded(const std::string& id);
    void contentEvent(const std::string& id, int code);
    void markerEvent(const std::string& eventHappened);
    void closeMarker(bool error);
    void quit();

    std::filesystem::path statsFile() const { return recorder_->folder().statsPath(); }
    // Text of "stats.json", empty when there is none.
    std::string statsText() const;

  private:
    TestWorld test_{0.25f};
    ManualUtcClock clock_{statsEpoch()};
    AppFolders folders_;
    StatsDevice device_;
    DesktopPermissions permissions_{test_->mainThreadQueue()};
    FixedLocationService location_;
    ContentServer server_;
    Subscription clockFollower_;
    StatsManager* recorder_ = nullptr;
    // Speaks for each content in turn, as its widget on the marker would.
    KorvelWidget* widget_ = nullptr;
};

}  // namespace korvel::testing
