#pragma once

#include <memory>

namespace korvel {

// What text layout needs to know about a font. The renderer supplies one backed by the real
// typeface; tests use a fixed-advance font so that positions are exact.
class FontMetrics {
  public:
    virtual ~FontMetrics() = default;

    // Horizontal distance from this character to the next at a size in pixels.
    virtual float advance(char32_t character, float size, bool bold, bool italic) const = 0;
    // Distance between the tops of two lines at that size.
    virtual float lineHeight(float size) const = 0;
};

// Every character advances by the same fraction of the size; bold and italic change nothing.
class FixedAdvanceFont : public FontMetrics {
  public:
    explicit FixedAdvanceFont(float advancePerSize = 0.5f, float lineHeightPerSize = 1.0f)
        : advancePerSize_(advancePerSize), lineHeightPerSize_(lineHeightPerSize) {}

    float advance(char32_t character, float size, bool bold, bool italic) const override;
    float lineHeight(float size) const override { return size * lineHeightPerSize_; }

    // Shared instance used by labels that were given no font.
    static std::shared_ptr<const FontMetrics> standard();

  private:
    float advancePerSize_;
    float lineHeightPerSize_;
};

}  // namespace korvel
