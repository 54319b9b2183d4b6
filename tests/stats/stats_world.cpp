/*
 * Sets up a world with fixed services and one StatsManager, then drives that recorder by raising
 * the events it reacts to. World time moves clock_, so stepping the world also advances the
 * recorded dates. connect() registers the HTTP client and the server address, which the
 * constructor leaves out. The event methods only raise; tests step the world afterwards to let
 * saves and posts happen.
 */
#include "stats_world.h"

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "platform/files.h"
#include "ui/ui_manager.h"
#include "widgets/korvel_widget.h"

namespace korvel::testing {

namespace {

// A content widget with nothing to do on a tap.
class ContentWidget : public KorvelWidget {
  public:
    void TriggerAction() override {}
};

}  // namespace

UtcTime statsEpoch() {
    return *parseUtcDateTime("2023-07-04 09:05:07");
}

StatsWorld::StatsWorld(const std::filesystem::path& dataFolder, std::optional<LocationInfo> fix)
    : location_(fix) {
    folders_.persistentDataPath = dataFolder;
    World& w = world();
    w.setService<UtcClock>(&clock_);
    w.setService<AppFolders>(&folders_);
    w.setService<Device>(&device_);
    w.setService<Permissions>(&permissions_);
    w.setService<LocationService>(&location_);
    w.application().productName = "korvel-demo";
    w.application().version = "0.1.0";
    w.screen().setSize(720, 1280);
    // One frame is 250'000'000 ns of world time and puts the clock 250 ms past statsEpoch(); the
    // integer division drops anything below a millisecond.
    clockFollower_ = w.onPhase(FramePhase::Input, [this] {
        clock_.set(statsEpoch() +
                   std::chrono::milliseconds(world().time().unscaledNanoseconds() / 1'000'000));
    });
    Node& node = w.createNode("Stats");
    {
        World::BuildScope scope(w, node);
        recorder_ = &node.addComponent<StatsManager>();
        // Tests look for the files under "stats" in the data folder, so both names must agree.
        recorder_->jsonPathFolder = "stats";
    }
    widget_ = &w.createNode("ContentWidget").addComponent<ContentWidget>();
}

StatsWorld::~StatsWorld() {
    // The client belongs to the caller and server_ is destroyed before test_, so both pointers are
    // cleared while the world still exists.
    world().setService<HttpClient>(nullptr);
    world().setService<ContentServer>(nullptr);
}

void StatsWorld::connect(HttpClient& http, const std::string& baseUrl) {
    server_.baseUrl = baseUrl;
    world().setService<HttpClient>(&http);
    world().setService<ContentServer>(&server_);
}

double StatsWorld::elapsed() {
    return static_cast<double>(test_.world().time().unscaledNanoseconds()) / 1e9;
}

void StatsWorld::findMarker(const std::string& id, const std::string& channel) {
    ContentManager2::findMarker.raise(id, channel);
}

void StatsWorld::addContent(const std::string& id, const std::string& type) {
    ContentManager2::addContentToMarker.raise(id, type, formatUtcDateTime(now()));
}

void StatsWorld::loaded(const std::string& id) {
    // The shared widget still holds the id of the previous call, so the new one is set first.
    widget_->bddid = id;
    widget_->FinishLoadContent();
}

void StatsWorld::contentEvent(const std::string& id, int code) {
    widget_->bddid = id;
    widget_->AddEventOnContent(code);
}

void StatsWorld::markerEvent(const std::string& eventHappened) {
    ContentManager2::addEventOnMarkerEvt.raise(eventHappened);
}

void StatsWorld::closeMarker(bool error) {
    ContentManager2::closeMarker.raise(error);
}

void StatsWorld::quit() {
    UIManager::RequestQuit();
}

std::string StatsWorld::statsText() const {
    return readFileText(statsFile()).value_or("");
}

}  // namespace korvel::testing
