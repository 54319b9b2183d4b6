/*
 * Turns an uploaded form into the grey picture and camera intrinsics that a recognition search
 * takes. Checks on the raw bytes come first: start marker, declared size, end marker; only then
 * does OpenCV decode. The intrinsics come last because they are completed with the decoded size.
 * The first check that fails ends the reading, and its reason goes back as a `QueryError` value.
 */
#include "targets/recognition_query.h"

#include <cmath>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/vision/picture_header.h"

namespace korvel::server {
namespace {

constexpr int kMinSide = 32;
constexpr int kMaxSide = 2048;
constexpr double kDefaultVerticalFov = 45.0;

QueryError bad(std::string message) {
    return QueryError{400, std::move(message)};
}

bool isJpeg(std::string_view bytes) {
    return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xff &&
           static_cast<unsigned char>(bytes[1]) == 0xd8;
}

// A JPEG ends with its end-of-image marker: without it the picture was cut short, and a decoder
// would fill the missing rows with grey rather than fail.
bool endsWhole(std::string_view bytes) {
    // Zero padding after the end marker is tolerated: FF D9 00 00 passes, while any other trailing
    // byte fails.
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xff &&
           static_cast<unsigned char>(bytes.back()) == 0xd9;
}

std::optional<CameraIntrinsics> readIntrinsics(std::string_view text, int width, int height) {
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and so fails the next test.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    CameraIntrinsics k;
    k.width = width;
    k.height = height;
    // All four keys are required and each is written straight into `k` through its pointer; `k` is
    // dropped if any is missing or not a number.
    for (auto [key, field] : {std::pair{"fx", &k.fx}, std::pair{"fy", &k.fy},
                              std::pair{"cx", &k.cx}, std::pair{"cy", &k.cy}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        *field = it->get<double>();
        if (!std::isfinite(*field))
            return std::nullopt;
    }
    // The upper bound refuses absurdly long lenses: for a picture 640 wide, `fx` may reach 64000,
    // a horizontal view of about 0.6 degrees.
    if (!k.valid() || k.fx > 100.0 * width || k.fy > 100.0 * height)
        return std::nullopt;
    return k;
}

}  // namespace

std::variant<RecognitionQuery, QueryError> readRecognitionQuery(const MultipartForm& form) {
    const FormPart* picture = form.find("picture");
    if (picture == nullptr)
        return bad("the form needs the JPEG camera picture in the part picture");
    const std::string_view bytes = picture->data;
    if (bytes.empty())
        return bad("the picture is empty");
    if (!isJpeg(bytes))
        return bad("the picture is not a JPEG file");
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto size = declaredPictureSize({data, bytes.size()});
    if (!size)
        return bad("the picture's JPEG header is truncated or corrupt");
    if (size->width < kMinSide || size->height < kMinSide || size->width > kMaxSide ||
        size->height > kMaxSide) {
        return bad("the picture is " + std::to_string(size->width) + "x" +
                   std::to_string(size->height) + ", it must be 32 to 2048 pixels a side");
    }
    if (!endsWhole(bytes))
        return bad("the picture is truncated");
    // A header over the form's own bytes, without a copy; the cast only satisfies the constructor,
    // as decoding just reads them.
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U,
                          const_cast<char*>(bytes.data()));
    const cv::Mat gray = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE);
    // The limits were checked on the declared size, so a decoded picture of another size is
    // refused.
    if (gray.empty() || gray.cols != size->width || gray.rows != size->height)
        return bad("the picture cannot be decoded");
    RecognitionQuery query;
    query.picture.width = gray.cols;
    query.picture.height = gray.rows;
    query.picture.pixels.resize(static_cast<std::size_t>(gray.cols) * gray.rows);
    // The destination already has the right size and type, so `copyTo` writes into `pixels` in
    // place; with a mismatch it would allocate a buffer of its own and leave `pixels` unfilled.
    gray.copyTo(cv::Mat(gray.rows, gray.cols, CV_8UC1, query.picture.pixels.data()));
    if (const FormPart* intrinsics = form.find("intrinsics")) {
        auto k = readIntrinsics(intrinsics->data, gray.cols, gray.rows);
        // Intrinsics that are present but unusable are an error; the default view applies only
        // when the part is absent.
        if (!k)
            return bad(
                "intrinsics must be {\"fx\",\"fy\",\"cx\",\"cy\"}: positive focal lengths "
                "in the picture's pixels");
        query.intrinsics = *k;
    } else {
        query.intrinsics =
            CameraIntrinsics::fromVerticalFov(gray.cols, gray.rows, kDefaultVerticalFov);
    }
    return query;
}

}  // namespace korvel::server
