/*
 * Loads up to four faces of one font family, answers layout questions from their unscaled metrics,
 * and renders glyphs on demand into a shared square atlas. Layout scales font units by a float
 * size, while glyph() works at whole pixel sizes and changes the size set in the face. Glyphs are
 * packed left to right in rows from a pen position. trimAtlas() drops them all at once, so glyph
 * references and uv rectangles obtained before it must not be used after it.
 */
#include "platform/gl/freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>

#include "engine/render/texture2d.h"
#include "platform/gl/gl_error.h"

namespace korvel {
namespace {

constexpr int kAtlasSize = 1024;

}  // namespace

// Owns one FT_Face and keeps its metrics in font units. It must be destroyed before the FreeType
// library.
struct FreeTypeFont::Face {
    FT_Face face = nullptr;
    int pixelSize = 0;
    float unitsPerEm = 2048.0f;
    float ascender = 0.0f;
    float descender = 0.0f;
    float height = 0.0f;

    ~Face() {
        if (face)
            FT_Done_Face(face);
    }
    void setSize(int size) {
        // FreeType stores the current size in the face, so a run of glyphs at one size sets it
        // only once.
        if (size == pixelSize)
            return;
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        pixelSize = size;
    }
};

FreeTypeFont::FreeTypeFont(const std::filesystem::path& folder) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw GlError("FreeType does not start");
    library_ = library;
    const char* files[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                            "DejaVuSans-BoldOblique.ttf"};
    for (int i = 0; i < 4; ++i) {
        FT_Face ftFace = nullptr;
        // A file that does not load leaves its slot empty, and face() then answers with slot 0.
        if (FT_New_Face(library, (folder / files[i]).c_str(), 0, &ftFace) != 0)
            continue;
        auto f = std::make_unique<Face>();
        f->face = ftFace;
        f->unitsPerEm = static_cast<float>(ftFace->units_per_EM);
        f->ascender = static_cast<float>(ftFace->ascender);
        // FreeType counts the descender as negative below the baseline; the sign is turned so that
        // descent() is a distance downwards.
        f->descender = static_cast<float>(-ftFace->descender);
        f->height = static_cast<float>(ftFace->height);
        faces_[static_cast<std::size_t>(i)] = std::move(f);
    }
    // The destructor does not run when the constructor throws, so everything is released here.
    // Faces go first: FT_Done_FreeType frees those still open, and a later FT_Done_Face would
    // touch freed memory.
    if (!faces_[0]) {
        for (auto& f : faces_)
            f.reset();
        FT_Done_FreeType(library);
        throw GlError("no font " + (folder / files[0]).string());
    }
    atlas_ = std::make_shared<Texture2D>(kAtlasSize, kAtlasSize);
    atlas_->name = "glyph atlas";
    // glyph() writes only the alpha byte, so the white must be in place beforehand, under the
    // transparent pixels too.
    atlas_->fill(Color(1, 1, 1, 0));
    atlas_->apply();
}

FreeTypeFont::~FreeTypeFont() {
    // Members are destroyed only after this body, which would be too late for the faces.
    for (auto& f : faces_)
        f.reset();
    FT_Done_FreeType(static_cast<FT_Library>(library_));
}

FreeTypeFont::Face& FreeTypeFont::face(bool bold, bool italic) const {
    // Bold adds 1 and italic adds 2, matching the order of the file list: both together give 3,
    // the bold oblique face.
    const auto& f = faces_[static_cast<std::size_t>((bold ? 1 : 0) + (italic ? 2 : 0))];
    return f ? *f : *faces_[0];
}

float FreeTypeFont::advance(char32_t character, float size, bool bold, bool italic) const {
    // Control characters take no width. The negated comparison also catches a NaN size, which size
    // <= 0 would let through.
    if (character < 0x20 || character == 0x7F || !(size > 0.0f))
        return 0.0f;
    Face& f = face(bold, italic);
    const FT_UInt index = FT_Get_Char_Index(f.face, character);
    FT_Fixed advance = 0;
    // Unscaled advances give the same layout at every size.
    if (FT_Get_Advance(f.face, index, FT_LOAD_NO_SCALE, &advance) != 0)
        return size * 0.5f;
    // With 2048 units per em, an advance of 1024 at size 16 gives 8 pixels.
    return static_cast<float>(advance) * size / f.unitsPerEm;
}

float FreeTypeFont::lineHeight(float size) const {
    return faces_[0]->height * size / faces_[0]->unitsPerEm;
}

float FreeTypeFont::ascent(float size) const {
    return faces_[0]->ascender * size / faces_[0]->unitsPerEm;
}

float FreeTypeFont::descent(float size) const {
    return faces_[0]->descender * size / faces_[0]->unitsPerEm;
}

void FreeTypeFont::trimAtlas() {
    // The atlas is kept until the current row starts at 896 of its 1024 pixels.
    if (penY_ < kAtlasSize * 7 / 8)
        return;
    glyphs_.clear();
    penX_ = penY_ = 1;
    rowHeight_ = 0;
    atlas_->fill(Color(1, 1, 1, 0));
    atlas_->apply();
}

const AtlasGlyph& FreeTypeFont::glyph(char32_t character, int pixelSize, bool bold, bool italic) {
    // Clamping comes before the key is made, so a request for 300 shares the entry, the picture
    // and the metrics of 256.
    pixelSize = std::clamp(pixelSize, 1, 256);
    const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    const auto key = std::make_tuple(character, pixelSize, style);
    if (auto it = glyphs_.find(key); it != glyphs_.end())
        return it->second;

    Face& f = face(bold, italic);
    f.setSize(pixelSize);
    AtlasGlyph g;
    // When loading fails, the empty glyph is cached all the same and the load is not tried again.
    if (FT_Load_Char(f.face, character, FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = f.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int w = static_cast<int>(bitmap.width);
        const int h = static_cast<int>(bitmap.rows);
        // The advance is in 1/64 pixel: 640 means 10 pixels.
        g.advance = static_cast<float>(slot->advance.x) / 64.0f;
        g.left = static_cast<float>(slot->bitmap_left);
        g.top = static_cast<float>(slot->bitmap_top);
        if (w > 0 && h > 0 && w < kAtlasSize - 2 && h < kAtlasSize - 2) {
            // One free pixel separates neighbours, which keeps filtered sampling from mixing them.
            // With penX_ at 1000 and a width of 30, 1031 exceeds 1024 and a new row begins.
            if (penX_ + w + 1 > kAtlasSize) {
                penX_ = 1;
                penY_ += rowHeight_ + 1;
                rowHeight_ = 0;
            }
            // Without room, the glyph keeps its advance but has zero width and height, and stays
            // cached so until trimAtlas() clears the map.
            if (penY_ + h + 1 <= kAtlasSize) {
                // The atlas keeps texture order, bottom row first; the bitmap is top row first.
                for (int y = 0; y < h; ++y) {
                    const std::uint8_t* row =
                        bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
                    // With penY_ = 1 and h = 10, bitmap row 0 lands in atlas row 10 and bitmap row
                    // 9 in atlas row 1.
                    const int ty = penY_ + (h - 1 - y);
                    for (int x = 0; x < w; ++x) {
                        std::uint8_t* p =
                            atlas_->rawData().data() +
                            (static_cast<std::size_t>(ty) * kAtlasSize + penX_ + x) * 4;
                        p[3] = row[x];
                    }
                }
                g.width = static_cast<float>(w);
                g.height = static_cast<float>(h);
                g.uv = Rect(static_cast<float>(penX_) / kAtlasSize,
                            static_cast<float>(penY_) / kAtlasSize,
                            static_cast<float>(w) / kAtlasSize, static_cast<float>(h) / kAtlasSize);
                penX_ += w + 1;
                rowHeight_ = std::max(rowHeight_, h);
                atlas_->apply();
            }
        }
    }
    // References into a std::map survive later insertions, so the result stays valid until
    // trimAtlas() clears the map.
    return glyphs_.emplace(key, g).first->second;
}

}  // namespace korvel
