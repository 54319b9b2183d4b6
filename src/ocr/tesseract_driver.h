#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/routine.h"
#include "ocr/tesseract_wrapper.h"
#include "platform/app_folders.h"

namespace korvel {

class Behaviour;
class MainThreadQueue;
class Texture2D;

// The OCR engine driver: installs the packaged English language data into the persistent data
// folder, readies one engine instance and recognises pictures with it.
class TesseractDriver {
  public:
    static inline const std::vector<std::string> fileNames{"tessdata.tgz"};
    // Unscaled seconds from Setup to the start of the installation.
    static constexpr double kStartDelaySeconds = 1.0;

    // Starts the installation as a routine of `host` and returns at once; `onSetupComplete` runs
    // once the engine is ready, never when the setup fails. `driver` is kept alive by the routine.
    // Destroying the host stops the installation at its next step; only a load of the engine
    // already under way is waited for.
    static void Setup(const std::shared_ptr<TesseractDriver>& driver, Behaviour& host,
                      std::function<void()> onSetupComplete);
    // Nothing until the engine is ready.
    std::optional<std::string> Recognize(const std::shared_ptr<Texture2D>& imageToRecognize);
    std::optional<std::string> GetErrorMessage() const;
    std::shared_ptr<Texture2D> GetHighlightedTexture() const;
    // Replaces the engine with a new, uninitialised one: only before Setup.
    std::string CheckTessVersion();
    bool isReady() const { return _tesseract && _tesseract->hasInstance(); }
    // Whether a setup started and has not ended yet.
    bool settingUp() const { return settingUp_; }

    enum class Extraction { Done, NotFound, Failed };
    // Extracts the installed archive `fileName` into the data folder.
    Extraction UnZipData(const AppFolders& folders, const std::string& fileName);

  private:
    static Routine CopyAllFilesToPersistentData(std::shared_ptr<TesseractDriver> self,
                                                AppFolders folders, std::vector<std::string> names,
                                                std::function<void()> onSetupComplete,
                                                MainThreadQueue* wake);
    // Installs the archives and readies a wrapper (null when the data cannot be installed or
    // `stop` was raised); runs on a worker thread, looks at `stop` between its steps.
    std::unique_ptr<TesseractWrapper> install(const AppFolders& folders,
                                              const std::vector<std::string>& names,
                                              const std::atomic<bool>& stop);
    std::unique_ptr<TesseractWrapper> OcrSetup(const AppFolders& folders);

    std::unique_ptr<TesseractWrapper> _tesseract;
    bool settingUp_ = false;
};

}  // namespace korvel
