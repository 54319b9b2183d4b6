/*
 * Draws pictures pixel by pixel into square textures made at run time. Each picture function takes
 * a cleared texture from blank, lays shapes over it from back to front, a later pixel replacing an
 * earlier one, then calls apply and returns the texture. Nothing is kept between calls, so a
 * second call draws a second texture.
 */
#include "screens/game_pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::shared_ptr<Texture2D> blank(int size, const char* name) {
    auto texture = std::make_shared<Texture2D>(size, size);
    texture->name = name;
    texture->fill(Color::clear());
    return texture;
}

// The box is clipped to the texture, so a disc may hang over an edge. Pixels are replaced, not
// blended.
void disc(Texture2D& t, float cx, float cy, float r, Color c) {
    const int x0 = std::max(0, static_cast<int>(cx - r));
    const int x1 = std::min(t.width() - 1, static_cast<int>(cx + r));
    const int y0 = std::max(0, static_cast<int>(cy - r));
    const int y1 = std::min(t.height() - 1, static_cast<int>(cy + r));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                t.setPixel(x, y, c);
}

// Inside the five-pointed star of outer radius `r` about (cx, cy).
bool inStar(float x, float y, float cx, float cy, float r) {
    const float dx = x - cx;
    const float dy = y - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > r)
        return false;
    const float sector = 2 * kPi / 5;
    // Measured from straight up, so one point of the star faces up. The angle is then folded to
    // its distance from the nearest point; the added full turn keeps fmod's argument positive. In
    // degrees, with a sector of 72: 80 + 360 + 36 = 476, fmod leaves 44, and minus 36 gives 8, the
    // distance past the point at 72.
    float a = std::atan2(dx, dy);
    a = std::fmod(a + 2 * kPi + sector / 2, sector) - sector / 2;
    const float inner = r * 0.45f;
    // The edge between a point (angle 0, radius r) and a notch (angle sector/2, radius inner).
    const float t = std::abs(a) / (sector / 2);
    // The limit falls linearly with the angle: for r = 100 it is 100 at a point, 72.5 halfway and
    // 45 at a notch.
    return d <= r + (inner - r) * t;
}

}  // namespace

std::shared_ptr<Texture2D> fireworksPicture() {
    auto t = blank(256, "fireworks");
    const Color colours[] = {
        {1, 0.85f, 0.2f, 1}, {1, 0.3f, 0.4f, 1}, {0.4f, 0.8f, 1, 1}, {0.6f, 1, 0.4f, 1}};
    const float centres[][2] = {{70, 180}, {190, 190}, {128, 90}, {50, 60}, {210, 70}};
    int k = 0;
    for (const auto& c : centres) {
        // Five bursts share four colours, so the last one takes the first colour again.
        const Color colour = colours[k++ % 4];
        for (int ray = 0; ray < 12; ++ray) {
            const float a = ray * 2 * kPi / 12;
            for (int s = 1; s <= 5; ++s)
                disc(*t, c[0] + std::cos(a) * s * 7.0f, c[1] + std::sin(a) * s * 7.0f,
                     3.2f - s * 0.4f, colour);
        }
        disc(*t, c[0], c[1], 4, Color::white());
    }
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> bravoPicture() {
    auto t = blank(256, "bravo");
    const Color ribbon{0.85f, 0.15f, 0.2f, 1};
    // Only rows 20 to 69 are painted. Rows 31 and up are solid; rows 20 to 30 leave a gap about x
    // = 128, 32 pixels to each side at row 20 and 38 at row 30, which parts the ribbon into two
    // tails.
    for (int y = 0; y < 70; ++y)
        for (int x = 10; x < 246; ++x)
            if (std::abs(x - 128) > y * 0.6f + 20 || y > 30)
                if (y >= 20 && y < 70)
                    t->setPixel(x, y, ribbon);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (inStar(x + 0.5f, y + 0.5f, 128, 150, 100))
                t->setPixel(x, y, {1, 0.8f - (y - 50) * 0.001f, 0.15f, 1});
    disc(*t, 128, 150, 18, {1, 0.95f, 0.6f, 1});
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> perduPicture() {
    auto t = blank(256, "perdu");
    disc(*t, 128, 128, 110, {0.45f, 0.47f, 0.52f, 1});
    disc(*t, 128, 128, 88, {0.3f, 0.31f, 0.35f, 1});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float dx = x - 128.0f;
            const float dy = y - 128.0f;
            // Two diagonal bands; the radius of 70 below ends the arms inside the inner disc of
            // 88.
            const bool onCross = std::abs(dx - dy) < 14 || std::abs(dx + dy) < 14;
            if (onCross && dx * dx + dy * dy < 70 * 70)
                t->setPixel(x, y, {0.9f, 0.9f, 0.92f, 1});
        }
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> cursorPicture() {
    auto t = blank(128, "cursor");
    disc(*t, 64, 64, 60, Color::white());
    // Clear pixels cut the hole, leaving a ring from 48 to 60, so this must come after the white
    // disc and before the dot.
    disc(*t, 64, 64, 48, Color::clear());
    disc(*t, 64, 64, 16, {1, 0.55f, 0.2f, 1});
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> loaderPicture() {
    auto t = blank(48, "loader");
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const float dx = x - 23.5f;
            const float dy = y - 23.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < 22 && d > 12) {
                // Maps the angle from -pi..pi to 0..1, so the colour runs once round the ring and
                // jumps at its left side, where the angle wraps.
                const float hue = (std::atan2(dy, dx) + kPi) / (2 * kPi);
                t->setPixel(x, y, {0.93f, 0.36f + 0.5f * hue, 0.18f + 0.6f * (1 - hue), 1});
            }
        }
    // Built up and faded pixel by pixel: sharp pixels, no dark seams from the transparent ones.
    t->filterMode = FilterMode::Point;
    t->apply();
    return t;
}

}  // namespace korvel
