/*
 * Builds the files of a target folder for tests: generated poster pictures, raw text and list
 * entries.
 */
#include "vision/poster_folder.h"

#include <fstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/procedural_texture.h"

namespace korvel::testing {

void writePoster(const std::filesystem::path& file, std::uint64_t seed) {
    CameraImage poster = proceduralTexture(640, 480, seed);
    // Wraps the poster's pixels without copying them, so the poster must outlive this header.
    const cv::Mat rgb(poster.height, poster.width, CV_8UC3, poster.pixels.data());
    cv::Mat bgr;
    // OpenCV writes pictures from BGR data; without the swap red and blue would change places.
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    if (!cv::imwrite(file.string(), bgr))
        throw std::runtime_error("cannot write " + file.string());
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    // Binary mode keeps line ends and other bytes unchanged, and an existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string targetEntry(const std::string& id, const std::string& picture) {
    // The arguments are pasted in without JSON escaping, so they must not contain quotes or
    // backslashes.
    return R"({"id":")" + id + R"(","name":"Affiche )" + id + R"(","picture":")" + picture +
           R"(","width":0.2,"height":0.15})";
}

}  // namespace korvel::testing
