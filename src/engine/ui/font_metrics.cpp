/*
 * Computes text widths from the font size alone, without a typeface.
 */
#include "engine/ui/font_metrics.h"

namespace korvel {

float FixedAdvanceFont::advance(char32_t character, float size, bool, bool) const {
    // Control characters take no room.
    if (character < 0x20 || character == 0x7F)
        return 0.0f;
    return size * advancePerSize_;
}

std::shared_ptr<const FontMetrics> FixedAdvanceFont::standard() {
    // At size 20 each printable character advances 10 and lines sit 23 apart.
    static const auto font = std::make_shared<const FixedAdvanceFont>(0.5f, 1.15f);
    return font;
}

}  // namespace korvel
