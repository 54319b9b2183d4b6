/*
 * Paints hard-edged discs into a texture's raw bytes and tracks how much of the picture has become
 * transparent. The constructor adds up the alpha of the whole texture once; from then on pinceau
 * applies only the change made by the pixels it writes, so uncoveredFraction needs no scan. The
 * sum stays right only while the texture's alpha is changed through pinceau alone.
 */
#include "game/scratch_cover.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

std::uint8_t toByte(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

ScratchCover::ScratchCover(std::shared_ptr<Texture2D> texture) : texture_(std::move(texture)) {
    if (texture_)
        alphaSum_ = countAlpha(*texture_);
}

std::uint64_t ScratchCover::countAlpha(const Texture2D& texture) {
    std::uint64_t sum = 0;
    const auto data = texture.rawData();
    // Pixels are four bytes each with alpha last, hence the start at 3 and the step of 4.
    for (std::size_t p = 3; p < data.size(); p += 4)
        sum += data[p];
    return sum;
}

void ScratchCover::pinceau(std::int64_t i, std::int64_t j, Color teinte, std::int64_t taille) {
    if (!texture_ || taille <= 0)
        return;
    const std::int64_t width = texture_->width();
    const std::int64_t height = texture_->height();
    // Half-open bounds clipped to the texture: with i = 10, taille = 70 and width = 100, columns 0
    // to 79 remain.
    const std::int64_t k0 = std::max<std::int64_t>(0, i - taille);
    const std::int64_t k1 = std::min<std::int64_t>(width, i + taille);
    const std::int64_t m0 = std::max<std::int64_t>(0, j - taille);
    const std::int64_t m1 = std::min<std::int64_t>(height, j + taille);
    if (k0 >= k1 || m0 >= m1)
        return;
    const std::uint8_t rgba[4] = {toByte(teinte.r), toByte(teinte.g), toByte(teinte.b),
                                  toByte(teinte.a)};
    const std::int64_t radius2 = taille * taille;
    auto data = texture_->rawData();
    std::int64_t alphaChange = 0;
    for (std::int64_t m = m0; m < m1; ++m) {
        const std::int64_t dy2 = (j - m) * (j - m);
        if (dy2 > radius2)
            continue;
        // The columns of this row inside the disc form one run: find its ends, then fill it.
        const auto half = static_cast<std::int64_t>(std::sqrt(static_cast<double>(radius2 - dy2)));
        // The square root is only an estimate, so both ends start one column outside and step
        // inward until the exact integer test holds. For taille 5 and a row 3 away, half is 4; i -
        // 5 fails with 25 + 9 > 25, and i - 4 passes with 16 + 9 = 25.
        std::int64_t left = i - half - 1;
        while ((i - left) * (i - left) + dy2 > radius2)
            ++left;
        std::int64_t right = i + half + 1;
        while ((right - i) * (right - i) + dy2 > radius2)
            --right;
        left = std::max(left, k0);
        right = std::min(right, k1 - 1);
        std::uint8_t* row = data.data() + static_cast<std::size_t>(m * width) * 4;
        for (std::int64_t k = left; k <= right; ++k) {
            std::uint8_t* px = row + k * 4;
            // Must be taken before the old alpha is overwritten. It is signed because clearing
            // lowers the sum, and repainting a pixel with the same alpha adds 0.
            alphaChange += static_cast<std::int64_t>(rgba[3]) - px[3];
            px[0] = rgba[0];
            px[1] = rgba[1];
            px[2] = rgba[2];
            px[3] = rgba[3];
        }
    }
    alphaSum_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(alphaSum_) + alphaChange);
}

double ScratchCover::uncoveredFraction() const {
    if (!texture_)
        return 0.0;
    const double pixels =
        static_cast<double>(texture_->width()) * static_cast<double>(texture_->height());
    if (pixels <= 0.0)
        return 0.0;
    const double covered = static_cast<double>(alphaSum_) / 255.0;
    // With 100 pixels of which 20 are fully transparent, the sum is 80 * 255 = 20400, covered is
    // 80 and the result is 0.2.
    return (pixels - covered) / pixels;
}

}  // namespace korvel
