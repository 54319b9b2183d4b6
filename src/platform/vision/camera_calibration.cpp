/*
 * Turns a stored OpenCV calibration into CameraIntrinsics, or into a sentence that says why it
 * cannot. Each failure path fills `error` and returns nothing; on success `error` keeps whatever
 * it held before.
 */
#include "platform/vision/camera_calibration.h"

#include <system_error>

#include <opencv2/core.hpp>

namespace korvel {

std::optional<CameraIntrinsics> loadCameraCalibration(const std::filesystem::path& file,
                                                      std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "no calibration file " + file.string();
        return std::nullopt;
    }
    try {
        cv::FileStorage fs(file.string(), cv::FileStorage::READ);
        if (!fs.isOpened()) {
            error = "unreadable calibration file " + file.string();
            return std::nullopt;
        }
        cv::Mat matrix;
        cv::Mat distortion;
        // A key absent from the file raises no exception: it reads as an empty matrix here and as
        // 0 for the sizes below. The 3x3 test and the valid() test are what report it.
        fs["camera_matrix"] >> matrix;
        fs["distortion_coefficients"] >> distortion;
        CameraIntrinsics k;
        fs["image_width"] >> k.width;
        fs["image_height"] >> k.height;
        if (matrix.rows != 3 || matrix.cols != 3) {
            error = "calibration file " + file.string() + " has no 3x3 camera_matrix";
            return std::nullopt;
        }
        // The file may store another element type, while at<double> below needs CV_64F.
        matrix.convertTo(matrix, CV_64F);
        k.fx = matrix.at<double>(0, 0);
        k.fy = matrix.at<double>(1, 1);
        k.cx = matrix.at<double>(0, 2);
        k.cy = matrix.at<double>(1, 2);
        if (!distortion.empty()) {
            distortion.convertTo(distortion, CV_64F);
            // Coefficients past the fifth are left out. With fewer, the rest of k.distortion keeps
            // its initial values: 4 stored numbers fill indices 0 to 3.
            const int n = std::min<int>(static_cast<int>(distortion.total()), 5);
            for (int i = 0; i < n; ++i)
                k.distortion[i] = distortion.ptr<double>()[i];
        }
        if (!k.valid()) {
            error = "calibration file " + file.string() +
                    " needs image_width, image_height and positive focal lengths";
            return std::nullopt;
        }
        return k;
    } catch (const cv::Exception& e) {
        error = "calibration file " + file.string() + " is malformed: " + e.what();
        return std::nullopt;
    }
}

}  // namespace korvel
