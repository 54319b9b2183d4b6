#pragma once

#include <memory>

#include "app/command_line.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"

namespace korvel {

class ArPlatform;
class AudioMixer;
class Browser;
class Contacts;
class CurlHttpClient;
class DesktopPermissions;
class Device;
class FixedLocationService;
class ImageCodec;
class ManualUtcClock;
class MarkerDownloads;
class MediaBackend;
class ModelImporter;
class SdlAudioOutput;
class Settings;
class SimulatedArPlatform;
class UtcClock;
class World;

// The application's folders as the command line sets them (--data-dir, --cache-dir, ...).
AppFolders appFoldersFor(const AppOptions& options);

// Everything the system reaches the outside through, made from the command line and
// registered with the world as its services. Outlives the scene: destroy the world's nodes
// first.
class AppServices {
  public:
    // `serverUrl` is the content server's base address. Logs and throws std::runtime_error when
    // a folder cannot be created.
    AppServices(World& world, const AppOptions& options, const std::string& serverUrl);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    const AppFolders& folders() const { return folders_; }
    ArPlatform& ar() { return *ar_; }
    // Null on the vision platform.
    SimulatedArPlatform* simulated() const { return simulated_; }
    CurlHttpClient& http() { return *http_; }
    const ImageCodec& imageCodec() const { return *codec_; }
    DesktopPermissions& permissions() { return *permissions_; }
    // Set in fixed-step runs, where it follows the simulated time.
    ManualUtcClock* manualClock() const { return manualClock_; }

  private:
    World& world_;
    AppFolders folders_;
    ContentServer contentServer_;
    std::unique_ptr<ImageCodec> codec_;
    std::unique_ptr<CurlHttpClient> http_;
    // The world's HTTP client: http_ with the open marker's cap of downloaded bytes.
    std::unique_ptr<MarkerDownloads> downloads_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<DesktopPermissions> permissions_;
    std::unique_ptr<FixedLocationService> location_;
    std::unique_ptr<Browser> browser_;
    std::unique_ptr<Contacts> contacts_;
    std::unique_ptr<UtcClock> clock_;
    ManualUtcClock* manualClock_ = nullptr;
    std::unique_ptr<ArPlatform> ar_;
    SimulatedArPlatform* simulated_ = nullptr;
    std::shared_ptr<AudioMixer> mixer_;
    std::unique_ptr<SdlAudioOutput> audio_;
    std::shared_ptr<MediaBackend> media_;
    std::unique_ptr<ModelImporter> models_;
};

}  // namespace korvel
