/*
 * Builds the platform services of a run from the command-line options, owns them, and lends them
 * to the World as plain pointers. Construction follows dependencies: folders first, then the
 * codec, the HTTP client and the settings, then what is built from those. Registration with the
 * World comes last, so a constructor that throws leaves no pointer behind in it. The destructor
 * withdraws the pointers before the members are destroyed, and therefore the World must outlive
 * this object.
 */
#include "app/app_services.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "content/marker_downloads.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/media/media_backend.h"
#include "platform/ar_platform.h"
#include "platform/assimp/assimp_model_importer.h"
#include "platform/audio/audio_mixer.h"
#include "platform/browser.h"
#include "platform/contacts.h"
#include "platform/curl/curl_http_client.h"
#include "platform/desktop/desktop_permissions.h"
#include "platform/desktop/fixed_location_service.h"
#include "platform/device.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/image_codec.h"
#include "platform/json/json_file_settings.h"
#include "platform/location_service.h"
#include "platform/permissions.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/posix/posix_device.h"
#include "platform/posix/spawn_browser.h"
#include "platform/sdl_audio/sdl_audio_output.h"
#include "platform/settings.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/utc_clock.h"
#include "platform/vcard/vdir_contacts.h"
#include "platform/vision/vision_ar_platform.h"
#include "platform/xdg/xdg_folders.h"
#include "shell/cache_folder.h"

namespace korvel {

// runKorvel calls this as well, to check the cache folder for conflicts before any service exists.
// Both callers must resolve the folders in this one way, or the check would cover other paths than
// those used.
AppFolders appFoldersFor(const AppOptions& options) {
    FolderOverrides overrides;
    overrides.dataDir = options.dataDir;
    overrides.cacheDir = options.cacheDir;
    overrides.contactsDir = options.contactsDir;
    overrides.configDir = options.configDir;
    return xdgAppFolders(overrides);
}

AppServices::AppServices(World& world, const AppOptions& options, const std::string& serverUrl)
    : world_(world) {
    folders_ = appFoldersFor(options);
    // Only a cache folder korvel made, or found empty, is ever emptied by the splash.
    markCacheFolder(folders_.temporaryCachePath);
    if (!createAppFolders(folders_))
        throw std::runtime_error("cannot create the application folders");
    contentServer_.baseUrl = serverUrl;

    codec_ = std::make_unique<PngJpegImageCodec>();
    // The codec is made first because both this client and the model importer further down are
    // given it.
    http_ = std::make_unique<CurlHttpClient>(world.mainThreadQueue(), *codec_);
    std::uint64_t downloadCap = MarkerDownloads::kDefaultCapBytes;
    if (auto it = options.values.find("marker_download_cap"); it != options.values.end()) {
        const std::string& text = it->second;
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), downloadCap);
        // The whole text must be a number. "5000000" sets that cap, while "5MB" stops at the "M",
        // so `end` falls short of the text's end and the run is refused. A negative or overflowing
        // number fails through `error`.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            throw std::runtime_error("marker_download_cap wants a number of bytes, got '" + text +
                                     "'");
    }
    downloads_ = std::make_unique<MarkerDownloads>(*http_, downloadCap);
    // Must exist before the location is worked out, which reads its fallback from here.
    settings_ = std::make_unique<JsonFileSettings>(folders_.settingsFile);
    device_ = std::make_unique<PosixDevice>(folders_.persistentDataPath);
    permissions_ = std::make_unique<DesktopPermissions>(world.mainThreadQueue());
    for (const std::string& name : options.deniedPermissions)
        permissions_->setAnswer(name, PermissionAnswer::Deny);
    // The position: the command line's, else the setting "location", else none.
    std::optional<LocationInfo> fix = FixedLocationService::fromSettings(*settings_);
    if (auto it = options.values.find("location"); it != options.values.end())
        fix = FixedLocationService::parse(it->second);
    location_ = std::make_unique<FixedLocationService>(fix);
    browser_ = options.browserCommand.empty()
                   ? std::make_unique<SpawnBrowser>()
                   : std::make_unique<SpawnBrowser>(std::vector{options.browserCommand});
    contacts_ = std::make_unique<VdirContacts>(folders_.contactsFolder, &world);
    // At a fixed step, UTC follows simulated time. The clock starts at the real time and the main
    // loop sets it before each step: with a step of 0.5, the second frame reads 1000 ms after the
    // loop's start.
    if (options.fixedStep > 0.0) {
        auto manual = std::make_unique<ManualUtcClock>(SystemUtcClock().now());
        // This pointer does not own the clock; it is taken before the move, which empties
        // `manual`.
        manualClock_ = manual.get();
        clock_ = std::move(manual);
    } else {
        clock_ = std::make_unique<SystemUtcClock>();
    }

    if (options.ar == ArBackend::Vision) {
        VisionArPlatform::Options vision;
        vision.camera = options.cameraSource;
        vision.targets = options.targetsDir;
        // Frames are paced only in real time; a fixed-step run does not follow the wall clock.
        vision.paced = options.fixedStep <= 0.0;
        vision.fieldOfView = options.fieldOfView;
        // An explicit choice wins. Otherwise the option decides, not the `serverUrl` parameter:
        // that one is also filled in when korvel starts its own server, a case that stays Local.
        const RecognitionMode recognition = options.recognition.value_or(
            options.serverUrl.empty() ? RecognitionMode::Local : RecognitionMode::Cloud);
        if (recognition == RecognitionMode::Cloud) {
            vision.recognition = VisionArPlatform::Recognition::Cloud;
            // Recognition uses the plain client and so does not pass through the MarkerDownloads
            // object that the World gets as its HttpClient.
            vision.http = http_.get();
            // A base with or without a final slash gives the same address: both "base" and "base/"
            // lead to "base/recognition/" plus the app name.
            vision.recognitionUrl = serverUrl + (serverUrl.ends_with('/') ? "" : "/") +
                                    "recognition/" + options.appName;
            // This lies inside the folder the splash empties, so nothing stored here may be relied
            // on to last.
            vision.featureCache = folders_.temporaryCachePath / "targets";
        }
        ar_ = std::make_unique<VisionArPlatform>(std::move(vision));
    } else {
        // The camera's picture never needs more rows than the screen shows.
        const int cameraHeight = std::clamp(options.height, 32, 480);
        // The picture is 4:3 within the clamped height: a height of 720 gives 640 × 480, one of
        // 240 gives 320 × 240, and one of 20 is raised to 32, with a width of 42 after integer
        // division.
        auto simulated = std::make_unique<SimulatedArPlatform>(options.targetsDir,
                                                               cameraHeight * 4 / 3, cameraHeight);
        // Kept with its concrete type for the main loop, which attaches the hand-driven demo only
        // when there is a simulated camera.
        simulated_ = simulated.get();
        ar_ = std::move(simulated);
    }

    // Videos and sounds decode with FFmpeg; sound goes out through SDL (its silent driver when
    // headless or without a sound card), and a run without any audio device plays muted.
    mixer_ = std::make_shared<AudioMixer>();
    try {
        AudioOutputOptions audio;
        audio.headless = options.headless;
        audio_ = std::make_unique<SdlAudioOutput>(*mixer_, audio);
    } catch (const AudioOutputError& e) {
        // Not fatal: `audio_` stays null, and the media backend below then receives no mixer.
        log::warning(std::string("No sound: ") + e.what());
    }
    auto media =
        std::make_shared<FfmpegMediaBackend>(world.mainThreadQueue(), audio_ ? mixer_ : nullptr);
    media_ = media;
    // The lambda holds its own share of the backend, which therefore stays alive for as long as
    // the client keeps this decoder.
    http_->setAudioClipDecoder(
        [media](std::span<const std::uint8_t> bytes, AudioFormat format, const std::string& name,
                std::string& error) { return media->decodeAudioClip(bytes, format, name, error); });

    // 3D models import on a worker thread; their nodes are built on the main thread.
    models_ = std::make_unique<AssimpModelImporter>(world, *codec_);

    world.setService<MediaBackend>(media_.get());
    world.setService<ModelImporter>(models_.get());
    world.setService<ImageCodec>(codec_.get());
    // The same object is registered twice: as HttpClient, so that requests made through the World
    // pass through it, and under its own type for code that needs the rest of its interface.
    world.setService<HttpClient>(downloads_.get());
    world.setService<MarkerDownloads>(downloads_.get());
    world.setService<Settings>(settings_.get());
    world.setService<Device>(device_.get());
    world.setService<Permissions>(permissions_.get());
    world.setService<LocationService>(location_.get());
    world.setService<Browser>(browser_.get());
    world.setService<Contacts>(contacts_.get());
    world.setService<UtcClock>(clock_.get());
    world.setService<ArPlatform>(ar_.get());
    // This and the folders are members registered by address, so the AppServices object must stay
    // where it was built.
    world.setService<ContentServer>(&contentServer_);
    world.setService<AppFolders>(&folders_);
}

// runKorvel clears the scene before it destroys the services, so the nodes can still use them
// while they quit.
AppServices::~AppServices() {
    world_.setService<ModelImporter>(nullptr);
    world_.setService<MediaBackend>(nullptr);
    world_.setService<AppFolders>(nullptr);
    world_.setService<ContentServer>(nullptr);
    world_.setService<ArPlatform>(nullptr);
    world_.setService<UtcClock>(nullptr);
    world_.setService<Contacts>(nullptr);
    world_.setService<Browser>(nullptr);
    world_.setService<LocationService>(nullptr);
    world_.setService<Permissions>(nullptr);
    world_.setService<Device>(nullptr);
    world_.setService<Settings>(nullptr);
    world_.setService<MarkerDownloads>(nullptr);
    world_.setService<HttpClient>(nullptr);
    world_.setService<ImageCodec>(nullptr);
    // Saved last, so that changes made while the scene was closing reach the file too.
    settings_->save();
}

}  // namespace korvel
