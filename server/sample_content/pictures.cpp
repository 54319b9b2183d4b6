/*
 * Paints the posters, badges, illustrations and business card of the sample content as layers on a
 * Canvas. Each painter starts its own Prng, so one picture's random draws do not affect another's.
 * Random shapes go down early, and bands, frames and text are painted over them, so the order of
 * the calls decides what stays visible. Positions and text heights are mostly derived from the
 * requested size, which lets the same layout serve several formats.
 */
#include "sample_content/pictures.h"

#include <algorithm>

#include "sample_content/prng.h"

namespace korvel::content {
namespace {

// Braces evaluate their parts from left to right, so the three draws always go to red, green and
// blue in that order.
Rgb randomColour(Prng& prng) {
    return Rgb{static_cast<std::uint8_t>(prng.range(0, 255)),
               static_cast<std::uint8_t>(prng.range(0, 255)),
               static_cast<std::uint8_t>(prng.range(0, 255))};
}

// Many shapes of every size inside a box; each kind gives corners or blobs at its own scale.
void scatterShapes(Canvas& canvas, Prng& prng, int x0, int y0, int x1, int y1, int count) {
    // The shorter side of the box sets the scale: a 720 x 1018 box gives shapes of 12 to 120
    // pixels. The box must be at least one pixel wide and high, or the ranges below would be
    // empty.
    const int span = std::max(8, std::min(x1 - x0, y1 - y0));
    for (int i = 0; i < count; ++i) {
        // All draws come from one stream, so adding, removing or moving one changes every later
        // shape for the same seed.
        const Rgb colour = randomColour(prng);
        // Only the anchor point is kept inside the box; the shape itself may reach past its edges.
        const int x = prng.range(x0, x1 - 1);
        const int y = prng.range(y0, y1 - 1);
        const int size = std::max(3, span / prng.range(6, 60));
        const int alpha = prng.range(160, 255);
        switch (prng.range(0, 4)) {
            case 0:
                // The height is half, one or one and a half times the width: 6, 12 or 18 for a
                // size of 12.
                canvas.fillRect(x, y, x + size, y + size * prng.range(1, 3) / 2, colour, alpha);
                break;
            case 1:
                canvas.fillCircle(x, y, size / 2, colour, alpha);
                break;
            case 2:
                canvas.fillTriangle(x, y, x + prng.range(-size, size), y + size, x + size,
                                    y + prng.range(-size, size), colour, alpha);
                break;
            case 3:
                // The added 2 keeps the outer radius above the inner one at small sizes: size 3
                // gives 3 and 1.
                canvas.ring(x, y, size / 2 + 2, size / 3, colour, alpha);
                break;
            default:
                canvas.line(x, y, x + prng.range(-size * 2, size * 2),
                            y + prng.range(-size * 2, size * 2), prng.range(1, 4), colour);
                break;
        }
    }
}

// The text must be measured at the height it is drawn with, or it would sit off centre.
void centredText(Canvas& canvas, const Font& font, const std::string& text, int centreX,
                 int baseline, float height, Rgb colour) {
    canvas.text(font, text, centreX - font.measure(text, height) / 2, baseline, height, colour);
}

}  // namespace

Canvas paintPoster(const Font& font, std::uint64_t seed, const std::string& title,
                   const std::string& subtitle, int width, int height) {
    Prng prng(seed);
    Canvas canvas(width, height, Rgb{245, 240, 230});
    // One shape per 900 pixels keeps the density the same at any size; 720 x 1018 gives 814.
    scatterShapes(canvas, prng, 0, 0, width, height, width * height / 900);
    // A checker strip and a frame give strong, well-spread corners.
    const int cell = std::max(8, width / 40);
    // Two rows of opposite colours along the bottom edge; at width 720 a cell is 18 pixels.
    for (int x = 0; x < width; x += cell) {
        const bool dark = (x / cell) % 2 == 0;
        canvas.fillRect(x, height - cell * 2, x + cell, height - cell,
                        dark ? Rgb{20, 20, 20} : Rgb{250, 250, 250});
        canvas.fillRect(x, height - cell, x + cell, height,
                        dark ? Rgb{250, 250, 250} : Rgb{20, 20, 20});
    }
    // Only the top, left and right get a frame, as the checker strip closes the bottom. Painted
    // after the strip, it covers the strip's outer ends.
    const int frame = std::max(6, width / 80);
    canvas.fillRect(0, 0, width, frame, Rgb{15, 15, 15});
    canvas.fillRect(0, 0, frame, height, Rgb{15, 15, 15});
    canvas.fillRect(width - frame, 0, width, height, Rgb{15, 15, 15});
    // For a height of 1018 the band is 145 high and starts under a frame of 9, which puts the
    // title's baseline at 88 and the subtitle's at 136, above the band's end at 154.
    const int band = height / 7;
    canvas.fillRect(frame, frame, width - frame, frame + band, Rgb{25, 35, 60}, 230);
    centredText(canvas, font, title, width / 2, frame + band * 55 / 100, band * 0.42f,
                Rgb{255, 255, 255});
    centredText(canvas, font, subtitle, width / 2, frame + band * 88 / 100, band * 0.2f,
                Rgb{255, 210, 90});
    return canvas;
}

Canvas paintBadge(const Font& font, std::uint64_t seed, const std::string& label, Rgb colour,
                  int size) {
    Prng prng(seed);
    Canvas canvas(size, size, colour);
    scatterShapes(canvas, prng, 0, 0, size, size, size / 4);
    // At size 256 the disc has a radius of 97 and the ring spans 92 to 102, so the ring covers the
    // disc's edge.
    canvas.fillCircle(size / 2, size / 2, size * 38 / 100, Rgb{255, 255, 255}, 235);
    canvas.ring(size / 2, size / 2, size * 40 / 100, size * 36 / 100, Rgb{30, 30, 30});
    centredText(canvas, font, label, size / 2, size / 2 + size / 10, size * 0.26f, Rgb{30, 30, 30});
    return canvas;
}

Canvas paintIllustration(const Font& font, std::uint64_t seed, const std::string& caption,
                         int width, int height, Rgb base) {
    Prng prng(seed);
    Canvas canvas(width, height, base);
    // A sky-and-hills scene: soft shapes behind, sharp ones in front.
    canvas.fillRect(
        0, height * 2 / 3, width, height,
        Rgb{static_cast<std::uint8_t>(base.r / 2), static_cast<std::uint8_t>(base.g / 2),
            static_cast<std::uint8_t>(base.b / 2)});
    // The hills: a centre lies at most a sixth of the height below the horizon and the radius is
    // at least a sixth, so each top reaches the horizon or rises above it.
    for (int i = 0; i < 6; ++i) {
        canvas.fillCircle(prng.range(0, width), height * 2 / 3 + prng.range(0, height / 6),
                          prng.range(height / 6, height / 3), randomColour(prng), 200);
    }
    // The anchors stay above the horizon, at one shape per 4000 pixels, far fewer than on a
    // poster.
    scatterShapes(canvas, prng, 0, 0, width, height * 2 / 3, width * height / 4000);
    const int band = height / 6;
    canvas.fillRect(0, height - band, width, height, Rgb{0, 0, 0}, 150);
    centredText(canvas, font, caption, width / 2, height - band / 3, band * 0.5f,
                Rgb{255, 255, 255});
    return canvas;
}

Canvas paintBusinessCard(const Font& bold, const Font& regular, const CardHolder& holder, int width,
                         int height) {
    // A fixed seed: the pattern does not depend on the holder.
    Prng prng(0xC0FFEE);
    Canvas canvas(width, height, Rgb{255, 255, 255});
    // Texture on the right third only: the text side stays clean for OCR.
    const int split = width * 64 / 100;
    canvas.fillRect(split, 0, width, height, Rgb{30, 60, 110});
    scatterShapes(canvas, prng, split, 0, width, height, 500);
    canvas.fillRect(0, 0, split, height / 40, Rgb{228, 87, 46});
    const int left = width / 16;
    // Text is laid out in twelfths of the height: at 776 a unit is about 64.7, so the name's
    // baseline is at 168 and the phone's at 543.
    const float unit = static_cast<float>(height) / 12.0f;
    canvas.text(bold, holder.name, left, static_cast<int>(unit * 2.6f), unit * 1.25f,
                Rgb{10, 10, 10});
    canvas.text(regular, holder.title, left, static_cast<int>(unit * 4.0f), unit * 0.75f,
                Rgb{60, 60, 60});
    canvas.text(bold, holder.company, left, static_cast<int>(unit * 5.2f), unit * 0.75f,
                Rgb{228, 87, 46});
    // The contact lines share one size that fits the text side.
    float contact = unit * 0.8f;
    // Leaves the left margin and half as much again before the coloured side: 768 - 112 = 656 at
    // width 1200.
    const int room = split - left * 3 / 2;
    // Shrinks by one until the wider line fits. The limit of 8 ends the loop even if the text is
    // still too wide.
    while (contact > 8.0f && std::max(regular.measure(holder.email, contact),
                                      regular.measure(holder.phone, contact)) > room) {
        contact -= 1.0f;
    }
    canvas.text(regular, holder.phone, left, static_cast<int>(unit * 8.4f), contact,
                Rgb{10, 10, 10});
    canvas.text(regular, holder.email, left, static_cast<int>(unit * 9.9f), contact,
                Rgb{10, 10, 10});
    return canvas;
}

}  // namespace korvel::content
