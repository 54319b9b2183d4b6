#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "platform/app_folders.h"
#include "platform/browser.h"
#include "platform/device.h"
#include "platform/json/json_file_settings.h"
#include "server/server_harness.h"
#include "support/test_world.h"

namespace korvel::testing {

// A device whose network comes and goes as the test says.
class SwitchableDevice : public Device {
  public:
    std::string deviceUniqueIdentifier() const override { return "device-42"; }
    std::string operatingSystem() const override { return "Linux 6.1"; }
    OperatingSystemFamily operatingSystemFamily() const override {
        return OperatingSystemFamily::Linux;
    }
    std::string systemLanguage() const override { return "French"; }
    NetworkReachability internetReachability() const override {
        return online ? NetworkReachability::ReachableViaLocalAreaNetwork
                      : NetworkReachability::NotReachable;
    }
    bool online = true;
};

// The system's browser as a record of what it was asked to open.
class RecordingBrowser : public Browser {
  public:
    bool openUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// A world with the shell's services: settings in a real file, folders, device and browser, all
// in a fresh temporary folder. Scenes are registered by the tests.
struct ShellWorld {
    ShellWorld() {
        folders.persistentDataPath = temp / "data";
        folders.temporaryCachePath = temp / "cache";
        folders.settingsFile = temp / "config" / "settings.json";
        folders.contactsFolder = temp / "contacts";
        std::filesystem::create_directories(folders.persistentDataPath);
        std::filesystem::create_directories(folders.settingsFile.parent_path());
        openSettings();
        w->setService<Device>(&device);
        w->setService<Browser>(&browser);
        w->setService<AppFolders>(&folders);
    }
    ~ShellWorld() { clear(); }

    // A new launch of the application reads the settings file again.
    void openSettings() {
        w->setService<Settings>(nullptr);
        settings = std::make_unique<JsonFileSettings>(folders.settingsFile);
        w->setService<Settings>(settings.get());
    }

    // Registers a scene that builds one top node named after it, with `build` run on that node.
    void scene(const std::string& name, std::function<void(Node&)> build = {}) {
        w->sceneManager().registerScene(name, [name, build](World& world) {
            Node& root = world.createNode(name);
            if (build)
                build(root);
        });
    }

    // Destroys every node, as the end of a run does.
    void clear() {
        std::vector<Node*> top;
        for (const auto& child : w->sceneRoot().children())
            top.push_back(child.get());
        for (Node* node : top)
            w->destroyImmediate(*node);
    }

    const std::string& active() { return w->sceneManager().activeSceneName(); }

    TestWorld w{0.05f};
    korvel::server::testing::TempDir temp;
    AppFolders folders;
    std::unique_ptr<JsonFileSettings> settings;
    SwitchableDevice device;
    RecordingBrowser browser;
};

}  // namespace korvel::testing
