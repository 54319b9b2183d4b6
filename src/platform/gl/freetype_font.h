#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include "engine/math/rect.h"
#include "engine/ui/font_metrics.h"

namespace korvel {

class Texture2D;

// A glyph rasterised into the atlas: its picture's place (normalised atlas coordinates) and
// where that picture sits relative to the pen on the baseline, in pixels of the raster size.
struct AtlasGlyph {
    Rect uv;
    float left = 0.0f;  // from the pen to the picture's left edge
    float top = 0.0f;   // from the baseline up to the picture's top edge
    float width = 0.0f;
    float height = 0.0f;
    float advance = 0.0f;
};

// The DejaVu Sans family (regular, bold, oblique, bold oblique) through FreeType: real metrics
// for the UI's text layout, and glyphs rasterised on demand into one shared atlas texture
// (white, coverage in alpha). Main thread only.
class FreeTypeFont : public FontMetrics {
  public:
    // `folder` holds DejaVuSans.ttf and its bold and oblique faces; throws GlError when the
    // regular face cannot be loaded (a missing style falls back to the regular face).
    explicit FreeTypeFont(const std::filesystem::path& folder = "/usr/share/fonts/truetype/dejavu");
    ~FreeTypeFont() override;
    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    float advance(char32_t character, float size, bool bold, bool italic) const override;
    float lineHeight(float size) const override;
    // Distance from the top of a line down to its baseline, and from the baseline down to the
    // line's bottom, at a size in pixels.
    float ascent(float size) const;
    float descent(float size) const;

    // The glyph at a whole pixel size (1..256), rasterised on first use.
    const AtlasGlyph& glyph(char32_t character, int pixelSize, bool bold, bool italic);
    const std::shared_ptr<Texture2D>& atlas() const { return atlas_; }
    // Starts the atlas afresh when it is nearly full; call before laying out a frame's text.
    void trimAtlas();

  private:
    struct Face;
    Face& face(bool bold, bool italic) const;

    void* library_ = nullptr;
    std::array<std::unique_ptr<Face>, 4> faces_;
    std::shared_ptr<Texture2D> atlas_;
    std::map<std::tuple<char32_t, int, int>, AtlasGlyph> glyphs_;
    int penX_ = 1;
    int penY_ = 1;
    int rowHeight_ = 0;
};

}  // namespace korvel
