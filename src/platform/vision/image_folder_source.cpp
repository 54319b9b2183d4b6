/*
 * Plays a folder of pictures as if it were a camera. Opening lists and sorts the files once, and
 * yields either a ready source or null with a message. Each read then moves a cursor along that
 * fixed list and decodes one picture, so pictures added to the folder later are not seen, and the
 * end is reported once the list is used up.
 */
#include "platform/vision/image_folder_source.h"

#include <algorithm>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "engine/core/log.h"
#include "platform/vision/camera_image_conversion.h"

namespace korvel {

namespace {

// Goes by the extension alone, with case folded so that "A.JPG" passes; whether the content can be
// decoded only shows in read().
bool isPicture(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp";
}

}  // namespace

std::unique_ptr<ImageFolderSource> ImageFolderSource::open(const std::filesystem::path& folder,
                                                           std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "camera picture folder " + folder.string() + " does not exist";
        return nullptr;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // An entry whose type cannot be queried is left out on its own, without marking the whole
        // folder as unreadable through `ec`.
        std::error_code fileError;
        if (entry.is_regular_file(fileError) && isPicture(entry.path()))
            files.push_back(entry.path());
    }
    if (ec) {
        error = "camera picture folder " + folder.string() + " cannot be read: " + ec.message();
        return nullptr;
    }
    if (files.empty()) {
        error = "camera picture folder " + folder.string() + " holds no PNG, JPEG or BMP picture";
        return nullptr;
    }
    // Directory iteration has no guaranteed order. The sort compares text, so "10.png" comes
    // before "2.png" unless the numbers are zero-padded.
    std::sort(files.begin(), files.end());
    return std::unique_ptr<ImageFolderSource>(new ImageFolderSource(folder, std::move(files)));
}

CameraSource::Status ImageFolderSource::read(CameraImage& frame, double& time, std::string&) {
    while (next_ < files_.size()) {
        // The cursor moves on before decoding, so a picture that fails is not tried again.
        const auto& file = files_[next_++];
        cv::Mat picture;
        try {
            picture = cv::imread(file.string(), cv::IMREAD_COLOR);
        } catch (const cv::Exception&) {
            picture.release();
        }
        if (picture.empty()) {
            log::warning("Camera picture " + file.string() + " is unreadable, skipped");
            continue;
        }
        rgbFromCapture(picture.data, picture.cols, picture.rows, picture.step, picture.channels(),
                       frame);
        // Counts delivered pictures, not files: a skipped one leaves no gap, and the times run 0,
        // 1/30, 2/30 and so on.
        time = static_cast<double>(frames_++) / kRate;
        return Status::Frame;
    }
    return Status::End;
}

}  // namespace korvel
