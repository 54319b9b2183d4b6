/*
 * Reads a framebuffer's pixels, encodes them as PNG and writes the file, giving up at the first
 * step that fails.
 */
#include "app/screenshot.h"

#include "engine/core/log.h"
#include "platform/files.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "platform/image_codec.h"

namespace korvel {

bool writeScreenshot(const ImageCodec& codec, unsigned framebuffer, int width, int height,
                     const std::filesystem::path& file, log::Level written) {
    // The rows go to the codec in the order they were read; nothing is flipped here.
    const auto pixels = readFramebufferPixels(framebuffer, width, height);
    const auto png = codec.encodePng(width, height, pixels);
    // An empty result is the codec's sign of failure; the file has not been touched yet.
    if (png.empty()) {
        log::error("Cannot encode the screenshot " + file.string());
        return false;
    }
    // The write reports its own failure, with the reason.
    if (!writeFileAtomic(file, std::span<const std::uint8_t>(png)))
        return false;
    log::write(written, "Screenshot written to " + file.string());
    return true;
}

}  // namespace korvel
