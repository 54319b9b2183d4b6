#include "screens/shell_pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kOrange{0.93f, 0.36f, 0.18f, 1.0f};
constexpr Color kNight{0.05f, 0.07f, 0.15f, 1.0f};
constexpr Color kPaper{0.96f, 0.95f, 0.91f, 1.0f};
constexpr Color kGrey{0.55f, 0.58f, 0.64f, 1.0f};

std::shared_ptr<Texture2D> blank(int width, int height, const char* name, Color ground) {
    auto texture = std::make_shared<Texture2D>(width, height);
    texture->name = name;
    texture->fill(ground);
    return texture;
}

// Calls `paint(x, y)` for every pixel of the box, clipped to the picture.
template <class Paint>
void eachPixel(Texture2D& t, float x0, float y0, float x1, float y1, Paint paint) {
    const int ax = std::max(0, static_cast<int>(std::floor(x0)));
    const int bx = std::min(t.width() - 1, static_cast<int>(std::ceil(x1)));
    const int ay = std::max(0, static_cast<int>(std::floor(y0)));
    const int by = std::min(t.height() - 1, static_cast<int>(std::ceil(y1)));
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x)
            paint(x, y);
}

void box(Texture2D& t, float x0, float y0, float x1, float y1, Color c) {
    eachPixel(t, x0, y0, x1 - 1, y1 - 1, [&](int x, int y) { t.setPixel(x, y, c); });
}

// The outline of a box, `w` pixels thick, inside it.
void frame(Texture2D& t, float x0, float y0, float x1, float y1, float w, Color c) {
    box(t, x0, y0, x1, y0 + w, c);
    box(t, x0, y1 - w, x1, y1, c);
    box(t, x0, y0, x0 + w, y1, c);
    box(t, x1 - w, y0, x1, y1, c);
}

void disc(Texture2D& t, float cx, float cy, float r, Color c) {
    eachPixel(t, cx - r, cy - r, cx + r, cy + r, [&](int x, int y) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
            t.setPixel(x, y, c);
    });
}

// A ring between radii `r0` and `r1`, limited to the angles from `a0` to `a1` (radians,
// counter-clockwise from the right).
void arc(Texture2D& t, float cx, float cy, float r0, float r1, Color c, float a0 = -kPi,
         float a1 = kPi) {
    eachPixel(t, cx - r1, cy - r1, cx + r1, cy + r1, [&](int x, int y) {
        const float dx = x - cx;
        const float dy = y - cy;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float a = std::atan2(dy, dx);
        if (d >= r0 && d <= r1 && a >= a0 && a <= a1)
            t.setPixel(x, y, c);
    });
}

// A segment `w` pixels wide with round ends.
void line(Texture2D& t, float ax, float ay, float bx, float by, float w, Color c) {
    const float r = w / 2;
    const float vx = bx - ax;
    const float vy = by - ay;
    const float length2 = std::max(vx * vx + vy * vy, 1e-6f);
    eachPixel(t, std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r,
              std::max(ay, by) + r, [&](int x, int y) {
                  const float s = std::clamp(((x - ax) * vx + (y - ay) * vy) / length2, 0.0f, 1.0f);
                  const float dx = x - (ax + s * vx);
                  const float dy = y - (ay + s * vy);
                  if (dx * dx + dy * dy <= r * r)
                      t.setPixel(x, y, c);
              });
}

// The corner brackets of a target frame around a box.
void targetFrame(Texture2D& t, float x0, float y0, float x1, float y1, float arm, float w,
                 Color c) {
    for (const float x : {x0, x1})
        for (const float y : {y0, y1}) {
            const float sx = x == x0 ? 1.0f : -1.0f;
            const float sy = y == y0 ? 1.0f : -1.0f;
            line(t, x, y, x + sx * arm, y, w, c);
            line(t, x, y, x, y + sy * arm, w, c);
        }
}

// A poster: paper with an orange header band and a target of rings.
void poster(Texture2D& t, float x0, float y0, float x1, float y1) {
    box(t, x0, y0, x1, y1, kPaper);
    box(t, x0, y1 - (y1 - y0) * 0.18f, x1, y1, kOrange);
    const float cx = (x0 + x1) / 2;
    const float cy = y0 + (y1 - y0) * 0.42f;
    const float r = (x1 - x0) * 0.3f;
    arc(t, cx, cy, r * 0.8f, r, kNight);
    arc(t, cx, cy, r * 0.4f, r * 0.6f, kOrange);
    disc(t, cx, cy, r * 0.2f, kNight);
}

// A phone: a dark body with a lit screen.
void phone(Texture2D& t, float x0, float y0, float x1, float y1, Color screen) {
    box(t, x0, y0, x1, y1, Color{0.12f, 0.13f, 0.17f, 1.0f});
    const float m = (x1 - x0) * 0.08f;
    box(t, x0 + m, y0 + m * 2, x1 - m, y1 - m * 2, screen);
}

}  // namespace

std::shared_ptr<Texture2D> splashPicture() {
    auto t = blank(512, 512, "splash", Color::clear());
    // A glow of night blue that fades into the screen's ground at its rim.
    eachPixel(*t, 0, 0, 511, 511, [&](int x, int y) {
        const float d = std::sqrt((x - 256.0f) * (x - 256.0f) + (y - 256.0f) * (y - 256.0f));
        const float k = std::clamp(1.0f - d / 256.0f, 0.0f, 1.0f);
        t->setPixel(x, y, Color{0.16f, 0.22f, 0.42f, k * k});
    });
    poster(*t, 176, 130, 336, 370);
    targetFrame(*t, 146, 100, 366, 400, 44, 10, kOrange);
    // Sparks of the augmentation above the poster.
    for (int i = 0; i < 5; ++i)
        disc(*t, 196 + i * 30.0f, 430 + (i % 2) * 18.0f, 7, kOrange);
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> noNetworkPicture() {
    auto t = blank(256, 256, "noNetwork", Color::clear());
    for (int i = 0; i < 3; ++i)
        arc(*t, 128, 70, 40.0f + i * 40, 58.0f + i * 40, kGrey, kPi / 4, 3 * kPi / 4);
    disc(*t, 128, 70, 16, kGrey);
    line(*t, 50, 30, 206, 226, 18, Color{0.85f, 0.2f, 0.2f, 1.0f});
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> mailIcon() {
    auto t = blank(128, 128, "mail", Color::clear());
    frame(*t, 12, 28, 116, 100, 8, Color::white());
    line(*t, 16, 96, 64, 56, 8, Color::white());
    line(*t, 112, 96, 64, 56, 8, Color::white());
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> phoneIcon() {
    auto t = blank(128, 128, "phone", Color::clear());
    // A receiver: its ear and mouth pieces at the top left and bottom right, the handle bowed
    // towards the bottom left between them.
    arc(*t, 64, 64, 34, 48, Color::white(), 3 * kPi / 4, kPi);
    arc(*t, 64, 64, 34, 48, Color::white(), -kPi, -kPi / 4);
    disc(*t, 34, 94, 17, Color::white());
    disc(*t, 94, 34, 17, Color::white());
    t->apply();
    return t;
}

std::shared_ptr<Texture2D> tutorialPicture(int page) {
    auto t = blank(512, 384, "tutorial", Color{0.09f, 0.11f, 0.2f, 1.0f});
    switch (page) {
        case 1:
            poster(*t, 60, 70, 220, 310);
            for (int i = 0; i < 6; ++i)
                line(*t, 250 + i * 22.0f, 190, 262 + i * 22.0f, 190, 6, kOrange);
            phone(*t, 390, 90, 480, 290, Color{0.3f, 0.45f, 0.6f, 1.0f});
            targetFrame(*t, 40, 50, 240, 330, 30, 6, kOrange);
            break;
        case 2:
            poster(*t, 150, 50, 362, 334);
            box(*t, 200, 120, 312, 200, kOrange);
            disc(*t, 300, 140, 14, Color::white());
            arc(*t, 300, 140, 26, 32, Color::white());
            arc(*t, 300, 140, 42, 46, Color::white());
            break;
        default:
            poster(*t, 40, 90, 170, 290);
            phone(*t, 250, 40, 420, 344, Color{0.3f, 0.45f, 0.6f, 1.0f});
            box(*t, 280, 150, 390, 240, kOrange);
            break;
    }
    t->apply();
    return t;
}

}  // namespace korvel
