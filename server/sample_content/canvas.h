#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::content {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

class Font;

// An RGB picture, top row first, with the few drawing operations the posters need.
class Canvas {
  public:
    Canvas(int width, int height, Rgb fill);

    int width() const { return width_; }
    int height() const { return height_; }

    // alpha in 0..255 blends the colour over what is there.
    void fillRect(int x0, int y0, int x1, int y1, Rgb colour, int alpha = 255);
    void fillCircle(int cx, int cy, int radius, Rgb colour, int alpha = 255);
    void ring(int cx, int cy, int outer, int inner, Rgb colour, int alpha = 255);
    void fillTriangle(int ax, int ay, int bx, int by, int cx, int cy, Rgb colour, int alpha = 255);
    void line(int x0, int y0, int x1, int y1, int thickness, Rgb colour);
    // Draws UTF-8 text with its baseline at y; returns the advance width in pixels.
    int text(const Font& font, std::string_view utf8, int x, int y, float pixelHeight, Rgb colour);

    // A smaller copy by box filtering (the thumbnails and low-resolution pictures).
    Canvas scaled(int width, int height) const;

    std::vector<std::uint8_t> encodePng() const;
    void savePng(const std::filesystem::path& file) const;

  private:
    void blend(int x, int y, Rgb colour, int alpha);

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// A TrueType font loaded from a file.
class Font {
  public:
    explicit Font(const std::filesystem::path& file);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const void* info() const { return info_; }
    int measure(std::string_view utf8, float pixelHeight) const;

  private:
    std::vector<unsigned char> data_;
    void* info_ = nullptr;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<std::uint32_t> codePoints(std::string_view utf8);

}  // namespace korvel::content
