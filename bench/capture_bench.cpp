// The screenshot upload's own work on a 1280 × 720 camera picture: PNG encoding, the form and
// the multipart body libcurl sends, against a bare PNG encoding of the same pixels. Both take
// turns within each iteration so that the machine's load weighs on both alike; the "ratio"
// counter is the upload's time over the bare encoding's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <vector>

#include "bench_ratio.h"
#include "engine/render/texture2d.h"
#include "platform/multipart_form.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"

namespace korvel {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kGoal = 1.2;

// What the camera shows on the simulated platform, as the camera feed's texture holds it.
Texture2D cameraPicture() {
    SimulatedArPlatform ar({}, kWidth, kHeight);
    ar.initialize();
    ar.setFrameFormat(CameraPixelFormat::RGB888, true);
    ar.update(0.0);
    const CameraImage image = *ar.cameraImage(CameraPixelFormat::RGB888);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    // The picture holds the view turned a quarter counter-clockwise: the upright pixel (x, y)
    // is on its row kWidth - 1 - x, column y.
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4;
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* in = image.pixels.data() +
                                     static_cast<std::size_t>(kWidth - 1 - x) * image.stride +
                                     static_cast<std::size_t>(y) * 3;
            out[x * 4] = in[0];
            out[x * 4 + 1] = in[1];
            out[x * 4 + 2] = in[2];
            out[x * 4 + 3] = 255;
        }
    }
    Texture2D texture;
    texture.loadRawData(kWidth, kHeight, std::move(rgba));
    return texture;
}

// The upload's body: the form, then the multipart body as libcurl builds it for the transfer.
std::size_t uploadBody(const PngJpegImageCodec& codec, const Texture2D& picture, CURL* easy) {
    MultipartForm form;
    form.addField("frameCount", "1234");
    form.addFile("file", codec.encodePng(picture), "screenShot.png", "image/png");
    curl_mime* mime = curl_mime_init(easy);
    std::size_t bytes = 0;
    for (const MultipartForm::Part& part : form.parts()) {
        curl_mimepart* p = curl_mime_addpart(mime);
        curl_mime_name(p, part.name.c_str());
        curl_mime_data(p, reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size());
        if (part.isFile()) {
            curl_mime_filename(p, part.fileName.c_str());
            curl_mime_type(p, part.mimeType.c_str());
        }
        bytes += part.bytes.size();
    }
    curl_mime_free(mime);
    return bytes;
}

void BM_UploadBodyAgainstBarePng(benchmark::State& state) {
    const PngJpegImageCodec codec;
    const Texture2D picture = cameraPicture();
    CURL* easy = curl_easy_init();
    bench::compareInTurns(
        state, {"png", "upload"},
        [&] { benchmark::DoNotOptimize(codec.encodePng(kWidth, kHeight, picture.rawData())); },
        [&] { benchmark::DoNotOptimize(uploadBody(codec, picture, easy)); });
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_UploadBodyAgainstBarePng)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "Screenshot PNG and multipart body vs bare PNG encode, 1280x720",
          .limit = korvel::kGoal,
          .enforced = true}});
}
