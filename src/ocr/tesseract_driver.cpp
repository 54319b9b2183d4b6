#include "ocr/tesseract_driver.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <future>
#include <iterator>
#include <system_error>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/world.h"
#include "engine/scene/behaviour.h"
#include "ocr/un_zip_util.h"
#include "platform/app_folders.h"

namespace korvel {

namespace fs = std::filesystem;

namespace {

// Raises the flag when it goes out of scope.
struct StopOnExit {
    std::shared_ptr<std::atomic<bool>> flag;
    ~StopOnExit() { *flag = true; }
};

std::string folderText(const fs::path& folder) {
    return folder.string() + "/";
}

// Copies the packaged file `name` into the data folder through a temporary file renamed into
// place, so that a failed copy never leaves a partial archive. Returns the error, empty on
// success or when `stop` was raised before the write.
std::string copyFromPackage(const AppFolders& folders, const std::string& name,
                            const std::atomic<bool>& stop) {
    const fs::path source = folders.streamingAssetsPath / name;
    std::ifstream in(source, std::ios::binary | std::ios::ate);
    if (!in)
        return "cannot open " + source.string();
    const std::streamoff size = in.tellg();
    std::vector<char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    in.seekg(0);
    if (bytes.empty() || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return "cannot read " + source.string();
    if (stop)
        return {};
    std::error_code ec;
    fs::create_directories(folders.persistentDataPath, ec);
    const fs::path target = folders.persistentDataPath / name;
    const fs::path part = folders.persistentDataPath / (name + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(part, ec);
            return "cannot write " + part.string();
        }
    }
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        return "cannot move the copy to " + target.string();
    }
    return {};
}

}  // namespace

void TesseractDriver::Setup(const std::shared_ptr<TesseractDriver>& driver, Behaviour& host,
                            std::function<void()> onSetupComplete) {
    const AppFolders* folders = host.world().service<AppFolders>();
    if (!driver || !folders || folders->streamingAssetsPath.empty()) {
        log::info("OCR engine not set up: no packaged files");
        return;
    }
    driver->settingUp_ = true;
    host.startRoutine(CopyAllFilesToPersistentData(
        driver, *folders, fileNames, std::move(onSetupComplete), &host.world().mainThreadQueue()));
}

Routine TesseractDriver::CopyAllFilesToPersistentData(std::shared_ptr<TesseractDriver> self,
                                                      AppFolders folders,
                                                      std::vector<std::string> names,
                                                      std::function<void()> onSetupComplete,
                                                      MainThreadQueue* wake) {
    // The first frames of a screen are its heaviest: the setup leaves them alone, and a session
    // that ends at once does not wait for the engine's load.
    co_await secondsRealtime(kStartDelaySeconds);
    // Copying, extracting and loading the language data take long: a worker does them while the
    // frames go on, and wakes the main thread when done. Its result is taken on the main thread.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::future<std::unique_ptr<TesseractWrapper>> work =
        std::async(std::launch::async, [self, folders, names, wake, stop] {
            auto wrapper = self->install(folders, names, *stop);
            wake->post([] {});
            return wrapper;
        });
    // Declared after the worker's future, so destroyed before it: a routine that ends before
    // the worker (the host destroyed, the program leaving) stops the worker at its next step
    // instead of waiting for the whole setup.
    const StopOnExit stopOnExit{stop};
    co_await until(
        [&work] { return work.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    self->settingUp_ = false;
    std::unique_ptr<TesseractWrapper> wrapper = work.get();
    if (!wrapper)
        co_return;
    self->_tesseract = std::move(wrapper);
    if (!self->_tesseract->hasInstance()) {
        log::error(self->_tesseract->GetErrorMessage().value_or(std::string{}));
        co_return;
    }
    log::info("Init Successful");
    if (onSetupComplete)
        onSetupComplete();
}

std::unique_ptr<TesseractWrapper> TesseractDriver::install(const AppFolders& folders,
                                                           const std::vector<std::string>& names,
                                                           const std::atomic<bool>& stop) {
    const std::string source = folderText(folders.streamingAssetsPath);
    const std::string destination = folderText(folders.persistentDataPath);
    // Copies `name` from the package; false when the setup ends here.
    auto copy = [&](const std::string& name) {
        if (const std::string error = copyFromPackage(folders, name, stop); !error.empty()) {
            log::error("OCR data " + name + " not installed: " + error);
            return false;
        }
        if (stop)
            return false;
        log::info("File copy done");
        return true;
    };
    for (const std::string& name : names) {
        if (stop)
            return nullptr;
        bool copied = false;
        if (fs::is_regular_file(folders.persistentDataPath / name)) {
            log::info("File exists! " + destination + name);
        } else {
            log::info("Copying from " + source + name + " to " + destination);
            if (!copy(name))
                return nullptr;
            copied = true;
        }
        if (stop)
            return nullptr;
        Extraction extraction = UnZipData(folders, name);
        if (extraction == Extraction::Failed && !copied) {
            // An archive left by an earlier run may be damaged: the package's copy replaces it
            // once.
            log::warning("Installed " + name + " cannot be extracted: copying it again from " +
                         source);
            if (!copy(name))
                return nullptr;
            extraction = UnZipData(folders, name);
        }
        if (extraction == Extraction::Failed)
            return nullptr;
    }
    if (stop)
        return nullptr;
    return OcrSetup(folders);
}

TesseractDriver::Extraction TesseractDriver::UnZipData(const AppFolders& folders,
                                                       const std::string& fileName) {
    const fs::path archive = folders.persistentDataPath / fileName;
    if (!fs::is_regular_file(archive)) {
        log::error(fileName + " not found!");
        return Extraction::NotFound;
    }
    if (const std::string error = UnZipUtil::ExtractTGZ(archive, folders.persistentDataPath);
        !error.empty()) {
        log::error("Cannot extract " + archive.string() + ": " + error);
        return Extraction::Failed;
    }
    log::info("UnZipping Done");
    return Extraction::Done;
}

std::unique_ptr<TesseractWrapper> TesseractDriver::OcrSetup(const AppFolders& folders) {
    auto wrapper = std::make_unique<TesseractWrapper>();
    wrapper->Init("eng", folders.persistentDataPath.string() + "/tessdata/");
    return wrapper;
}

std::optional<std::string> TesseractDriver::Recognize(
    const std::shared_ptr<Texture2D>& imageToRecognize) {
    if (!_tesseract)
        return std::nullopt;
    return _tesseract->Recognize(imageToRecognize);
}

std::optional<std::string> TesseractDriver::GetErrorMessage() const {
    if (!_tesseract)
        return std::nullopt;
    return _tesseract->GetErrorMessage();
}

std::shared_ptr<Texture2D> TesseractDriver::GetHighlightedTexture() const {
    return _tesseract ? _tesseract->GetHighlightedTexture() : nullptr;
}

std::string TesseractDriver::CheckTessVersion() {
    try {
        _tesseract = std::make_unique<TesseractWrapper>();
        const std::string text = "Tesseract version: " + _tesseract->Version();
        log::info(text);
        return text;
    } catch (const std::exception& error) {
        const std::string text = std::string(typeid(error).name()) + " - " + error.what();
        log::error("Tesseract version: " + text);
        return text;
    }
}

}  // namespace korvel
