/*
 * Records what happens on the open marker and keeps it on disk as a JSON document until it is
 * sent. Events subscribed to in awake change markerStats; a repeating timer runs SaveJsonFile,
 * which builds the document over two frames and hands its text to folder_. While a save holds
 * lockForSaveSake, content events wait in historicEvents and are applied to the record when the
 * lock is released. Closing the marker or quitting stamps the final date and status before
 * SendStat starts, and finishQuit raises sendStatsDone once no send is in flight.
 */
#include "stats/stats_manager.h"

#include <charconv>
#include <system_error>

#include "ar/content_manager2.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/number_text.h"
#include "platform/app_folders.h"
#include "platform/device.h"
#include "platform/location_service.h"
#include "ui/ui_manager.h"
#include "widgets/korvel_widget.h"

namespace korvel {
namespace {

// The time of a queued event, to the millisecond: "YYYY-MM-DD HH:MM:SS.mmm".
std::string queuedTimeText(UtcTime time) {
    // floor, unlike a truncating cast, keeps the remainder from 0 to 999 even for times before the
    // epoch. The digits below are zero-padded by hand: 45 gives '0', '4', '5'.
    const auto ms = (time - std::chrono::floor<std::chrono::seconds>(time)).count();
    std::string text = formatUtcDateTime(time) + ".";
    text.push_back(static_cast<char>('0' + ms / 100));
    text.push_back(static_cast<char>('0' + ms / 10 % 10));
    text.push_back(static_cast<char>('0' + ms % 10));
    return text;
}

std::optional<UtcTime> parseQueuedTime(std::string_view text) {
    // The reverse of queuedTimeText: 19 characters of date and time, the point, then 3 digits make
    // 23. A text ending in "30.045" gives second 30 plus 45 ms.
    if (text.size() != 23 || text[19] != '.')
        return std::nullopt;
    const auto whole = parseUtcDateTime(text.substr(0, 19));
    int ms = 0;
    const auto [end, error] = std::from_chars(text.data() + 20, text.data() + 23, ms);
    // from_chars accepts a minus sign, so "-45" would parse in full; the test for ms < 0 turns it
    // away. The test on end rejects digits followed by something else, such as "4x5".
    if (!whole || error != std::errc() || end != text.data() + 23 || ms < 0)
        return std::nullopt;
    return *whole + std::chrono::milliseconds(ms);
}

std::optional<int> parseCode(std::string_view text) {
    int code = 0;
    // The whole text must be a number: "12a" stops before the end and an empty text is an error,
    // and both give nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return code;
}

}  // namespace

void StatsManager::awake() {
    // The callbacks capture `this`, so their subscriptions are held in subscriptions_ and dropped
    // in onDestroy.
    subscriptions_ += ContentManager2::addContentToMarker.subscribe(
        [this](const std::string& id, const std::string& type, const std::string& date) {
            AddContentStats(id, type, date);
        });
    subscriptions_ += ContentManager2::findMarker.subscribe(
        [this](const std::string& id, const std::string& markerChannel) {
            FindMarker(id, markerChannel);
        });
    subscriptions_ += KorvelWidget::finishLoadContentEvent.subscribe(
        [this](const std::string& id, const std::string& date) {
            FinishLoadContentStat(id, date);
        });
    subscriptions_ += KorvelWidget::addEventOnContentEvt.subscribe(
        [this](const std::string& id, int code) { AddEventOnContent(id, code); });
    subscriptions_ += ContentManager2::addEventOnMarkerEvt.subscribe(
        [this](const std::string& eventHappened) { AddEventOnMarker(eventHappened); });
    subscriptions_ += UIManager::quitRequestEvt.subscribe([this] { CloseApplication(); });

    std::filesystem::path folder;
    if (const AppFolders* folders = world().service<AppFolders>())
        folder = folders->persistentDataPath;
    if (!jsonPathFolder.empty()) {
        // With operator/=, a relative jsonPathFolder goes below the persistent folder, while an
        // absolute one replaces it.
        folder /= jsonPathFolder;
        // A missing folder would silently lose every save of the run.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            log::error("Cannot create the statistics folder " + folder.string() + ": " +
                       ec.message());
    }
    // Set even when the folder could not be created; the saves that follow then report their own
    // failures.
    folder_ = StatsFolder(folder);
    jsonPath = folder_.statsPath().string();
}

void StatsManager::start() {
    startRoutine(StartRoutine());
}

void StatsManager::onDestroy() {
    subscriptions_.clear();
    // Held apart from the others because it lives only as long as one marker: FindMarker makes it
    // and CloseMarker drops it.
    closeMarkerSubscription_.reset();
}

void StatsManager::fillDeviceData() {
    appName = world().application().productName;
    appVersion = world().application().version;
    // Without a Device service these four fields keep their values. GetExperienceOnmarkerStats
    // copies them into each document, so a change here shows from the next save on.
    if (const Device* device = world().service<Device>()) {
        applicationID = device->deviceUniqueIdentifier();
        deviceOsFamily = std::string(operatingSystemFamilyName(device->operatingSystemFamily()));
        deviceOsVersion = device->operatingSystem();
        language = device->systemLanguage();
    }
}

void StatsManager::GetUserLocation() {
    LocationService* location = world().service<LocationService>();
    if (location && location->isEnabledByUser()) {
        log::warning("Ok Permission");
        startRoutine(GetLatLonUsingGPS());
        return;
    }
    log::warning("No Permission");
    // This branch only asks for the permission; localisation is left as it was.
    if (Permissions* permissions = world().service<Permissions>())
        locationRequest_ = permissions->requestUserPermission(kPermissionFineLocation, {});
}

Routine StatsManager::GetLatLonUsingGPS() {
    LocationService* location = world().service<LocationService>();
    if (!location)
        co_return;
    location->start();
    // Polls once a second, for at most kLocationWaits seconds, and yields between polls so that
    // the frame loop goes on.
    for (int waits = 0;
         waits < kLocationWaits && location->status() == LocationServiceStatus::Initializing;
         ++waits) {
        co_await seconds(1.0);
    }
    // Read again after the loop: still Initializing here means that the waits ran out. Both early
    // exits leave localisation unchanged.
    const LocationServiceStatus status = location->status();
    if (status == LocationServiceStatus::Initializing) {
        log::warning("Failed To Iniyilize in 10 seconds");
        co_return;
    }
    if (status == LocationServiceStatus::Failed) {
        log::warning("Failed To Initialize");
        co_return;
    }
    log::warning("waiting before getting lat and lon");
    const LocationInfo fix = location->lastData();
    const std::string latitude = toText(fix.latitude);
    const std::string longitude = toText(fix.longitude);
    localisation = latitude + " " + longitude;
    log::warning(std::string(locationStatusName(status)) + "  lat:" + latitude +
                 "  long:" + longitude);
    location->stop();
}

void StatsManager::startPeriodicSave(float delay) {
    // Cancelling first keeps a single timer when a marker is found or focus returns while one is
    // already running. `delay` applies to the first save only; later ones follow every
    // kSavePeriod.
    cancelInvoke("SaveJsonFileRepeat");
    invokeRepeating(
        "SaveJsonFileRepeat", [this] { SaveJsonFileRepeat(); }, delay, kSavePeriod);
}

void StatsManager::FindMarker(const std::string& id, const std::string& markerChannel) {
    // The new marker's saves must not replace a document an earlier marker left unsent.
    folder_.keepLeftover();
    // A fresh object rather than a reset one: a save still running holds its own reference to the
    // earlier record and finishes with that.
    markerStats = std::make_shared<MarkerStats>();
    channel = markerChannel;
    markerStats->marker_ID = id;
    markerStats->markerFoundDate = utcNow(world());
    markerStats->markerFoundDateNode = statsDateNode(markerStats->markerFoundDate);
    markerStats->orientation = std::to_string(orientationCode(world().screen()));
    closeMarkerSubscription_ =
        ContentManager2::closeMarker.subscribe([this](bool error) { CloseMarker(error); });
    // A record without an ID is kept in memory but gets no timer, and CloseMarker does not send it
    // either.
    if (!markerStats->marker_ID.empty())
        startPeriodicSave(kSavePeriod);
}

void StatsManager::CloseMarker(bool error) {
    // Stops the periodic save first, so that no timer tick starts another save of a record being
    // closed or dropped.
    cancelInvoke();
    closeMarkerSubscription_.reset();
    // The quit already closed the record with its own status and sends it.
    if (closeApp && markerStats && markerStats->markerClosedStatus == MarkerStats::kStatusQuit)
        return;
    if (error) {
        // A save stopped halfway never reaches its own unlock, so the lock is released by hand
        // below; otherwise the next save would wait forever and content events would pile up. The
        // queue is emptied without being applied, because its record is gone.
        stopRoutine(saveRoutine_);
        markerStats.reset();
        historicEvents.clear();
        lockForSaveSake = false;
        return;
    }
    if (!markerStats || markerStats->marker_ID.empty())
        return;
    // Date and status must be set before the send starts: SaveJsonFile leaves the date of a closed
    // record alone but overwrites that of an open one.
    markerStats->setClosedDate(utcNow(world()));
    markerStats->markerClosedStatus = MarkerStats::kStatusClosed;
    markerStats->orientation = std::to_string(orientationCode(world().screen()));
    startRoutine(SendStat());
}

void StatsManager::AddContentStats(const std::string& idContent, const std::string& type,
                                   const std::string& appearsOnMarkerDate) {
    // While a save is building its document, the change is queued instead, so that the contents do
    // not move under it.
    if (lockForSaveSake) {
        historicEvents.push_back(
            {HistoricEvents::kAddContentStats, idContent, type, appearsOnMarkerDate});
        return;
    }
    if (markerStats)
        markerStats->contents.emplace_back(idContent, type, appearsOnMarkerDate,
                                           orientationCode(world().screen()));
}

void StatsManager::FinishLoadContentStat(const std::string& idContent,
                                         const std::string& loadedFinishDate) {
    if (lockForSaveSake) {
        historicEvents.push_back(
            {HistoricEvents::kFinishLoadContentStat, idContent, loadedFinishDate, {}});
        return;
    }
    // An ID with no matching content is ignored.
    if (ContentStats* content = markerStats ? markerStats->content(idContent) : nullptr)
        content->loadedFinishDate = loadedFinishDate;
}

void StatsManager::AddEventOnMarker(const std::string& eventHappened) {
    if (!markerStats || !markerStats->isOpen()) {
        log::error("No marker opened");
        return;
    }
    // Needs no queue, as it is not part of the record: the next document built takes the latest
    // value, and an earlier one not yet saved is overwritten.
    toggleMarkerPlane = eventHappened;
}

void StatsManager::AddEventOnContent(const std::string& idContent, int eventHappened) {
    if (!markerStats || !markerStats->isOpen()) {
        log::error("No marker opened");
        return;
    }
    // Taken before the lock test, so that a queued event keeps the moment it happened and not the
    // moment the lock is released.
    const UtcTime now = utcNow(world());
    if (lockForSaveSake) {
        historicEvents.push_back({HistoricEvents::kAddEventOnContent, idContent,
                                  std::to_string(eventHappened), queuedTimeText(now)});
        return;
    }
    if (ContentStats* content = markerStats->content(idContent))
        content->AddEvent(eventHappened, now);
}

void StatsManager::applyHistoricEvent(const HistoricEvents& entry) {
    if (!markerStats)
        return;
    if (entry.historicEventType == HistoricEvents::kAddContentStats) {
        // The queued entry carries ID, type and date but no orientation, so the screen is read
        // when the entry is applied.
        markerStats->contents.emplace_back(entry.historicParam1, entry.historicParam2,
                                           entry.historicParam3, orientationCode(world().screen()));
        return;
    }
    ContentStats* content = markerStats->content(entry.historicParam1);
    if (!content)
        return;
    if (entry.historicEventType == HistoricEvents::kFinishLoadContentStat) {
        content->loadedFinishDate = entry.historicParam2;
    } else if (entry.historicEventType == HistoricEvents::kAddEventOnContent) {
        const auto code = parseCode(entry.historicParam2);
        const auto when = parseQueuedTime(entry.historicParam3);
        // An entry whose code or time does not parse is dropped whole.
        if (code && when)
            content->AddEvent(*code, *when);
    }
}

void StatsManager::PushHistoricEvents() {
    // Applied straight to the records, so that an entry is neither queued again by a save
    // still holding the lock nor lost when the queue is emptied.
    const std::vector<HistoricEvents> entries = std::exchange(historicEvents, {});
    // Oldest first, so that a content queued during a save exists before the load or event entries
    // that refer to it.
    for (const HistoricEvents& entry : entries)
        applyHistoricEvent(entry);
}

void StatsManager::LockForSaveSake(bool locked) {
    // Entries applied here miss the document just written, whose text is already complete, and
    // appear in the next save.
    lockForSaveSake = locked;
    if (!locked)
        PushHistoricEvents();
}

void StatsManager::onApplicationFocus(bool focused) {
    if (!markerStats || markerStats->contents.empty())
        return;
    const UtcTime now = utcNow(world());
    if (!focused) {
        markerStats->lostFocusAt = now;
        log::warning("Focus lost " + formatUtcDateTime(now));
        // No periodic saves run while the application is in the background; the timer starts again
        // when focus returns.
        cancelInvoke();
        return;
    }
    // A focus notice without a loss before it (the first one of a run) has nothing to deduct.
    if (markerStats->lostFocusAt <= markerStats->getFocusBackAt)
        return;
    // Lost at 10:00:05 and back at 10:00:35 gives 30 seconds. A second focus notice then finds the
    // loss older than the return and stops at the test above.
    markerStats->getFocusBackAt = now;
    markerStats->lostFocusDuration =
        secondsBetween(markerStats->lostFocusAt, markerStats->getFocusBackAt);
    log::warning("Focus restored " + formatUtcDateTime(now) + " after " +
                 toText(markerStats->lostFocusDuration));
    // A closed marker waiting for its upload is not saved again.
    if (markerStats->markerClosedStatus == MarkerStats::kStatusOpen &&
        !markerStats->marker_ID.empty())
        startPeriodicSave(kSaveAfterFocus);
}

void StatsManager::SaveJsonFileRepeat() {
    // The handle is kept so that CloseMarker can stop this save when the marker ends with an
    // error.
    if (markerStats)
        saveRoutine_ = startRoutine(SaveJsonFile());
}

Routine StatsManager::SaveJsonFile() {
    // One save at a time: a final save waits for a periodic one still in flight.
    co_await until([this] { return !lockForSaveSake; });
    // Cleared before the early exit, so that a save with no record does not pass for a written
    // one.
    lastSaveWritten_ = false;
    // markerStats may be replaced or reset while this routine is suspended; the local reference
    // keeps one save on one record.
    const std::shared_ptr<MarkerStats> record = markerStats;
    if (!record)
        co_return;
    // No co_await stands between the wait above and this line, so two waiting saves cannot both
    // take the lock.
    lockForSaveSake = true;
    if (record->markerClosedStatus != MarkerStats::kStatusClosed &&
        record->markerClosedStatus != MarkerStats::kStatusQuit) {
        // An open record gets the current time as a provisional closing date on each save, so the
        // file has one even if the run ends abruptly. The final statuses keep the date set with
        // them.
        record->setClosedDate(utcNow(world()));
    }
    co_await GetExperienceOnmarkerStats(record);
    // The text keeps its buffer from save to save.
    savedText_.clear();
    json.appendText(savedText_);
    lastSaveWritten_ = folder_.save(savedText_);
    // Set only after a successful write, so it names the record that "stats.json" was last given.
    if (lastSaveWritten_)
        lastSavedRecord_ = record;
    // Reached whether or not the write succeeded, since a failed save must not leave the queue
    // blocked.
    LockForSaveSake(false);
}

Routine StatsManager::GetExperienceOnmarkerStats(std::shared_ptr<MarkerStats> record) {
    StatsJson document = StatsJson::object();
    // Nine members are set here, which leaves room for one more before the vector has to grow.
    document.reserve(10);
    document.set("applicationID", applicationID);
    document.set("applicationName", appName);
    document.set("applicationVersion", appVersion);
    document.set("channel", channel);
    document.set("deviceOsFamily", deviceOsFamily);
    document.set("deviceOsVersion", deviceOsVersion);
    document.set("language", language);
    document.set("localisation", localisation);
    document.set("clickOnShowHideMarker", toggleMarkerPlane);
    // Splits the work over two frames. The record is passed by value, so the coroutine owns a
    // reference across the pause, and the caller's lock keeps content events out meanwhile.
    co_await nextFrame();
    record->GetMarkerStats(document);
    // The previous document goes once the new one stands, so that its memory serves the next
    // save instead of going back to the system and being asked for again.
    json = std::move(document);
}

void StatsManager::CloseApplication() {
    if (closeApp)
        return;
    cancelInvoke();
    // Set before the send starts, because CloseMarker and finishQuit both test it.
    closeApp = true;
    // The open marker is saved and sent now, whatever upload is still waiting for its answer;
    // a record already closed is the one that upload sends.
    if (markerStats && !markerStats->contents.empty() &&
        markerStats->markerClosedStatus == MarkerStats::kStatusOpen) {
        markerStats->setClosedDate(utcNow(world()));
        markerStats->markerClosedStatus = MarkerStats::kStatusQuit;
        startRoutine(SendStat());
        return;
    }
    // With no open record to send, the quit ends at once unless an earlier send is still in
    // flight.
    finishQuit();
}

void StatsManager::finishQuit() {
    // Safe to call repeatedly: it does nothing until a quit was requested and the count of sends
    // is zero, so it has to be called again after the last send ends.
    if (!closeApp || quitDone_ || sendsInFlight_ > 0)
        return;
    // Set before the event is raised, so that a handler leading back here does not raise it twice.
    quitDone_ = true;
    sendStatsDone.raise();
}

}  // namespace korvel
