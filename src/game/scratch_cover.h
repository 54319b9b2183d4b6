#pragma once

#include <cstdint>
#include <memory>

#include "engine/math/color.h"
#include "engine/render/texture2d.h"

namespace korvel {

// A scratchable picture: paints discs into its texture and keeps the sum of its alpha up to
// date while it paints, so that the uncovered share is known without reading every pixel again.
class ScratchCover {
  public:
    explicit ScratchCover(std::shared_ptr<Texture2D> texture);

    // Sets every pixel of the disc of radius `taille` about (i, j), clipped to the texture, to
    // `teinte`: columns i - taille up to but excluding i + taille, rows likewise, where
    // (i - k)^2 + (j - m)^2 <= taille^2. A disc wholly outside the texture paints nothing.
    void pinceau(std::int64_t i, std::int64_t j, Color teinte, std::int64_t taille);

    // (pixels - sum of alpha) / pixels, alpha in 0..1; 0 for an empty picture.
    double uncoveredFraction() const;

    std::uint64_t alphaSum() const { return alphaSum_; }
    // The sum read pixel by pixel.
    static std::uint64_t countAlpha(const Texture2D& texture);

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }

  private:
    std::shared_ptr<Texture2D> texture_;
    std::uint64_t alphaSum_ = 0;
};

}  // namespace korvel
