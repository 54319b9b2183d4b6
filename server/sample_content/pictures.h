#pragma once

#include <cstdint>
#include <string>

#include "sample_content/canvas.h"

namespace korvel::content {

// A marker poster: a dense field of overlapping shapes (corners and blobs for feature matching),
// framed, with a title band. The same seed gives the same poster.
Canvas paintPoster(const Font& font, std::uint64_t seed, const std::string& title,
                   const std::string& subtitle, int width, int height);

// A square picture with a large pictogram-like letter, for layer thumbnails and buttons.
Canvas paintBadge(const Font& font, std::uint64_t seed, const std::string& label, Rgb colour,
                  int size);

// A picture of a given size with a caption, for images, prizes and the scratch surface.
Canvas paintIllustration(const Font& font, std::uint64_t seed, const std::string& caption,
                         int width, int height, Rgb base);

// The business card of the sample card holder; the printed e-mail address is what the OCR of
// the client reads.
struct CardHolder {
    std::string name;
    std::string title;
    std::string company;
    std::string phone;
    std::string email;
};
Canvas paintBusinessCard(const Font& bold, const Font& regular, const CardHolder& holder, int width,
                         int height);

}  // namespace korvel::content
