/*
 * Draws shapes and text into an in-memory RGB picture and encodes it as PNG bytes or a PNG file.
 * Shapes and glyphs all reach the pixels through blend, which drops points outside the picture, so
 * callers may draw over the edges. Text goes through codePoints, then stb_truetype supplies a
 * coverage map per glyph, and that coverage serves as the alpha. Font::measure repeats the pen
 * arithmetic of Canvas::text without drawing, so the two have to change together.
 */
#include "sample_content/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

namespace {

// zlib instead of stb's own deflate: several times faster at a smaller size, which keeps the
// sample content quick to generate in sanitizer builds.
unsigned char* deflateWithZlib(unsigned char* data, int length, int* outLength, int) {
    // compressBound gives the worst-case size, so compress2 cannot run out of room; it then
    // overwrites size with the length really used.
    uLongf size = compressBound(static_cast<uLong>(length));
    // stb releases the returned buffer with free(), so it has to come from malloc and not from
    // new.
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out == nullptr ||
        compress2(out, &size, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK) {
        std::free(out);
        // A null result makes stb report failure, which encodePng turns into an exception.
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

}  // namespace

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
// Expanded inside the implementation below, so both this macro and the function it names must come
// before the include.
#define STBIW_ZLIB_COMPRESS deflateWithZlib
#include <stb/stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace korvel::content {

std::vector<std::uint32_t> codePoints(std::string_view utf8) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The leading bits give the number of continuation bytes: 110 means one, 1110 two, 11110
        // three. Anything else, such as a stray continuation byte, gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Also catches a sequence cut off by the end of the input. Only one byte is skipped, so
        // decoding picks up again at the very next byte.
        if (extra < 0 || i + extra >= utf8.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. For "é", bytes C3 A9: 0xC3 & 0x1F is
        // 3, then (3 << 6) | 0x29 gives 0xE9.
        std::uint32_t value = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            value = (value << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(value);
        i += extra + 1;
    }
    return out;
}

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 3) {
    for (std::size_t i = 0; i < pixels_.size(); i += 3) {
        pixels_[i] = fill.r;
        pixels_[i + 1] = fill.g;
        pixels_[i + 2] = fill.b;
    }
}

// Expects alpha in 0..255; a value outside would push the mix out of byte range.
void Canvas::blend(int x, int y, Rgb colour, int alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    const auto mix = [alpha](std::uint8_t under, std::uint8_t over) {
        // Adding 127 rounds to nearest instead of down. Alpha 255 gives exactly the new colour and
        // alpha 0 keeps the old one; white over black at alpha 128 gives (32640 + 127) / 255 =
        // 128.
        return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
    };
    p[0] = mix(p[0], colour.r);
    p[1] = mix(p[1], colour.g);
    p[2] = mix(p[2], colour.b);
}

// x1 and y1 are exclusive, so an empty or reversed rectangle draws nothing. Clamping the loops up
// front avoids walking over points that blend would drop.
void Canvas::fillRect(int x0, int y0, int x1, int y1, Rgb colour, int alpha) {
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x)
            blend(x, y, colour, alpha);
    }
}

void Canvas::fillCircle(int cx, int cy, int radius, Rgb colour, int alpha) {
    // An inner radius of -1 keeps the centre pixel, whose squared distance is 0; an inner radius
    // of 0 would leave it out.
    ring(cx, cy, radius, -1, colour, alpha);
}

// Compares squared distances, so no square root is needed. The outer rim belongs to the ring, the
// inner one does not: with outer 5 and inner 3, a point 3 away stays untouched and a point 5 away
// is painted.
void Canvas::ring(int cx, int cy, int outer, int inner, Rgb colour, int alpha) {
    const long outer2 = static_cast<long>(outer) * outer;
    const long inner2 = inner < 0 ? -1 : static_cast<long>(inner) * inner;
    for (int y = cy - outer; y <= cy + outer; ++y) {
        for (int x = cx - outer; x <= cx + outer; ++x) {
            const long d2 =
                static_cast<long>(x - cx) * (x - cx) + static_cast<long>(y - cy) * (y - cy);
            if (d2 <= outer2 && d2 > inner2)
                blend(x, y, colour, alpha);
        }
    }
}

void Canvas::fillTriangle(int ax, int ay, int bx, int by, int cx, int cy, Rgb colour, int alpha) {
    // Twice the signed area of the triangle formed by the edge and the point; the sign tells on
    // which side of the edge the point lies.
    const auto edge = [](long x0, long y0, long x1, long y1, long x, long y) {
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    const long area = edge(ax, ay, bx, by, cx, cy);
    if (area == 0)
        return;
    for (int y = std::min({ay, by, cy}); y <= std::max({ay, by, cy}); ++y) {
        for (int x = std::min({ax, bx, cx}); x <= std::max({ax, bx, cx}); ++x) {
            const long w0 = edge(bx, by, cx, cy, x, y);
            const long w1 = edge(cx, cy, ax, ay, x, y);
            const long w2 = edge(ax, ay, bx, by, x, y);
            // A point is inside when all three signs agree with that of the whole area, so the
            // corners may be given in either winding order. Zero counts as inside, which includes
            // the edges.
            const bool inside =
                area > 0 ? (w0 >= 0 && w1 >= 0 && w2 >= 0) : (w0 <= 0 && w1 <= 0 && w2 <= 0);
            if (inside)
                blend(x, y, colour, alpha);
        }
    }
}

void Canvas::line(int x0, int y0, int x1, int y1, int thickness, Rgb colour) {
    // One step per pixel along the longer axis, so neighbouring squares never leave a gap.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const int half = thickness / 2;
    for (int i = 0; i <= steps; ++i) {
        const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
        const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
        // Adding the thickness after subtracting half keeps the exact width for odd and even
        // values: thickness 3 at x = 10 covers 9, 10 and 11.
        fillRect(x - half, y - half, x - half + thickness, y - half + thickness, colour);
    }
}

int Canvas::text(const Font& font, std::string_view utf8, int x, int y, float pixelHeight,
                 Rgb colour) {
    const auto* info = static_cast<const stbtt_fontinfo*>(font.info());
    const float scale = stbtt_ScaleForPixelHeight(info, pixelHeight);
    float pen = static_cast<float>(x);
    std::uint32_t previous = 0;
    for (const std::uint32_t cp : codePoints(utf8)) {
        // Kerning depends on the pair, so it moves the pen before the second glyph is drawn; 0
        // marks the start of the text.
        if (previous != 0)
            pen += scale * stbtt_GetCodepointKernAdvance(info, previous, cp);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* bitmap = stbtt_GetCodepointBitmap(info, scale, scale, static_cast<int>(cp),
                                                         &w, &h, &xoff, &yoff);
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const int coverage = bitmap[j * w + i];
                if (coverage > 0) {
                    // The pen stays fractional and is rounded only for placing a glyph, so
                    // rounding errors don't add up along the line. yoff is relative to the
                    // baseline and usually negative.
                    blend(static_cast<int>(std::lround(pen)) + xoff + i, y + yoff + j, colour,
                          coverage);
                }
            }
        }
        stbtt_FreeBitmap(bitmap, nullptr);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(info, static_cast<int>(cp), &advance, &bearing);
        pen += scale * advance;
        previous = cp;
    }
    return static_cast<int>(std::lround(pen)) - x;
}

Canvas Canvas::scaled(int width, int height) const {
    Canvas out(width, height, Rgb{});
    for (int y = 0; y < height; ++y) {
        const int sy0 = y * height_ / height;
        // Each target row averages source rows sy0 up to but excluding sy1: going from 5 rows to 2
        // takes rows 0-1 and then 2-4. The max keeps at least one row when the target is larger
        // than the source, so count is never zero.
        const int sy1 = std::max(sy0 + 1, (y + 1) * height_ / height);
        for (int x = 0; x < width; ++x) {
            const int sx0 = x * width_ / width;
            const int sx1 = std::max(sx0 + 1, (x + 1) * width_ / width);
            long sum[3] = {0, 0, 0};
            for (int sy = sy0; sy < sy1; ++sy) {
                for (int sx = sx0; sx < sx1; ++sx) {
                    const std::uint8_t* p =
                        &pixels_[(static_cast<std::size_t>(sy) * width_ + sx) * 3];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c];
                }
            }
            const long count = static_cast<long>(sy1 - sy0) * (sx1 - sx0);
            std::uint8_t* q = &out.pixels_[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>(sum[c] / count);
        }
    }
    return out;
}

std::vector<std::uint8_t> Canvas::encodePng() const {
    std::vector<std::uint8_t> bytes;
    // One filter for every row: trying all five per row costs more than it saves here.
    stbi_write_force_png_filter = 4;
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), begin, begin + size);
    };
    if (stbi_write_png_to_func(append, &bytes, width_, height_, 3, pixels_.data(), width_ * 3) ==
        0) {
        throw std::runtime_error("PNG encoding failed");
    }
    return bytes;
}

void Canvas::savePng(const std::filesystem::path& file) const {
    // Encoding comes before the file is opened, so a failed encoding leaves an existing file as it
    // was.
    const std::vector<std::uint8_t> bytes = encodePng();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed through the write, so this check covers that case
    // too.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

Font::Font(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read font " + file.string());
    // stb_truetype keeps pointing into this buffer instead of copying it, so data_ must stay
    // unchanged as long as info_ is in use.
    data_.assign(std::istreambuf_iterator<char>(in), {});
    auto* info = new stbtt_fontinfo;
    if (stbtt_InitFont(info, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0)) == 0) {
        // The destructor does not run when a constructor throws, so info has to be released here.
        delete info;
        throw std::runtime_error("not a TrueType font: " + file.string());
    }
    info_ = info;
}

Font::~Font() {
    // The cast back is required: deleting through a void pointer is undefined.
    delete static_cast<stbtt_fontinfo*>(info_);
}

// Returns the advance width that Canvas::text would report for the same string and height, which
// lets a caller place text before drawing it.
int Font::measure(std::string_view utf8, float pixelHeight) const {
    const auto* info = static_cast<const stbtt_fontinfo*>(info_);
    const float scale = stbtt_ScaleForPixelHeight(info, pixelHeight);
    float width = 0;
    std::uint32_t previous = 0;
    for (const std::uint32_t cp : codePoints(utf8)) {
        if (previous != 0)
            width += scale * stbtt_GetCodepointKernAdvance(info, previous, cp);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(info, static_cast<int>(cp), &advance, &bearing);
        width += scale * advance;
        previous = cp;
    }
    return static_cast<int>(std::lround(width));
}

}  // namespace korvel::content
