// A preview picture that cannot be shown says why in the log, with the layer's id and address,
// and the widget shows its placeholder; no answer can point the download at anything but http(s).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "ar/ar_test_scene.h"
#include "engine/render/texture2d.h"
#include "widgets/content_widgets.h"

namespace korvel::testing {
namespace {

// The first bytes of a PNG of `width` x `height` pixels, cut off after its header.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    // The length is given explicitly because the text holds zero bytes, at which a plain string
    // constructor would stop. The signature takes 8 bytes, the chunk length 4 and the chunk name
    // 4, which makes 16.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t value : {width, height}) {
        // PNG stores numbers with the highest byte first: 30000 is 0x7530 and becomes 00 00 75 30.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    // Completes the 13 bytes the chunk length announces: 4 for the width, 4 for the height and
    // these 5.
    bytes.append("\x08\x06\0\0\0", 5);
    bytes.append(4, '\0');  // the chunk's check
    return bytes;
}

TEST(PictureFailure, EachReasonIsLoggedWithTheLayerAndItsAddress) {
    ArTestScene scene;
    const Texture2D sample(64, 64);
    const auto encoded = scene.codec.encodePng(sample);
    const std::string png(encoded.begin(), encoded.end());
    // The noise comes from a fixed formula, so the bytes are the same on each run.
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);

    // The reason is searched for in a lower-case copy of the log line, so it has to be written in
    // lower case here.
    const struct {
        const char* target;
        CannedResponse answer;
        const char* reason;
    } cases[] = {
        {"/truncated.png", {200, png.substr(0, png.size() / 2), "image/png"}, "decode"},
        {"/noise.jpg", {200, noise, "image/jpeg"}, "decode"},
        {"/huge.png", {200, pngHeaderOnly(30000, 30000), "image/png"}, "decode"},
        {"/missing.png", {404, "<html>Not Found</html>", "text/html"}, "404"},
        {"/loop.png", {302, "", "text/plain", {{"Location", "/loop.png"}}}, "redirect"},
        {"/file.png", {302, "", "text/plain", {{"Location", "file:///etc/passwd"}}}, "file"},
    };
    // Shared by the widgets of all cases and compared by identity, so a different texture of the
    // same size would not pass.
    auto placeholder = std::make_shared<Texture2D>(2, 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.target);
        scene.server.setResponse("GET", c.target, c.answer);
        // Built straight from the image template, without a marker or a content request, so the
        // picture is the one thing that can fail.
        Node& node = scene.w->instantiate(scene.manager->imageWidget, scene.augmentation);
        auto& widget = *node.getComponent<ImageContent>();
        // Has to be set before init, which starts the download that will need it.
        widget.noImageTexture = placeholder;
        // The log is not cleared between cases. The index in the id keeps an earlier case's line
        // from being taken for this one.
        const std::string layer = "layer-" + std::to_string(i);
        const std::string url = scene.server.url(c.target);
        widget.init(layer, url, 0, 0, 0, 1, 1, 0, 0, false, "http://127.0.0.1:1/m.mp4");
        ASSERT_TRUE(scene.waitForPreviews());
        EXPECT_EQ(widget.imagePlane->material()->mainTexture(), placeholder);
        bool logged = false;
        for (const LogCapture::Line& entry : scene.w.log().lines()) {
            const std::string& line = entry.message;
            // Level, id and address must all be found in one and the same line; spread over
            // several lines they would not help to find the layer.
            if (entry.level == log::Level::Error && line.find(layer) != std::string::npos &&
                line.find(url) != std::string::npos) {
                logged = true;
                std::string lower = line;
                // The cast to unsigned char is required, since std::tolower is not defined for
                // negative values and char may be signed.
                for (char& ch : lower)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                EXPECT_NE(lower.find(c.reason), std::string::npos) << line;
            }
        }
        // Catches the case in which the loop found no matching line and so checked no reason at
        // all.
        EXPECT_TRUE(logged) << scene.w.log().text();
    }
}

}  // namespace
}  // namespace korvel::testing
