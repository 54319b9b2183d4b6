/*
 * Copies pictures between textures on the CPU. blit finds out the source's concrete type once, and
 * resample then reads it bilinearly for each destination pixel. readPixels goes the other way,
 * from a render texture into a Texture2D, without scaling.
 */
#include "engine/render/graphics.h"

#include <vector>

#include "engine/render/render_texture.h"
#include "engine/render/texture2d.h"

namespace korvel {

namespace {

// Draws every destination pixel centre from the source's normalised coordinates.
template <class Source>
void resample(const Source& source, RenderTexture& destination) {
    const int w = destination.width();
    const int h = destination.height();
    for (int y = 0; y < h; ++y) {
        // The half-pixel shift samples at pixel centres: with h = 4 the rows read v = 0.125,
        // 0.375, 0.625 and 0.875.
        const float v = (y + 0.5f) / h;
        for (int x = 0; x < w; ++x)
            destination.setPixel(x, y, source.getPixelBilinear((x + 0.5f) / w, v));
    }
}

}  // namespace

void Graphics::blit(const Texture& source, RenderTexture& destination) {
    // Drawing a texture onto itself would sample pixels that the loop has already overwritten.
    if (!destination.alive() || &source == &destination)
        return;
    destination.create();
    const int w = destination.width();
    const int h = destination.height();
    if (w == 0 || h == 0)
        return;
    if (!source.alive() || source.width() == 0 || source.height() == 0) {
        destination.fill(Color::clear());
        return;
    }
    if (const auto* t = dynamic_cast<const Texture2D*>(&source))
        resample(*t, destination);
    else if (const auto* r = dynamic_cast<const RenderTexture*>(&source))
        resample(*r, destination);
    else
        destination.fill(Color::clear());
    // setPixel does not raise the version, so the finished copy is announced once here.
    destination.markChanged();
}

void Graphics::readPixels(const RenderTexture& source, Texture2D& destination) {
    // A source that was never created has no pixels to copy, so the result is 0 x 0, not a black
    // picture.
    if (!source.alive() || !source.isCreated() || source.width() == 0) {
        destination.resize(0, 0);
        return;
    }
    const auto data = source.rawData();
    destination.loadRawData(source.width(), source.height(),
                            std::vector<std::uint8_t>(data.begin(), data.end()));
}

}  // namespace korvel
