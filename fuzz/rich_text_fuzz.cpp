// Rich text from the content server (the terms of use, texts of the information page) parsed,
// laid out in boxes of several widths and probed for links.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/ui/font_metrics.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    const std::string_view markup(reinterpret_cast<const char*>(data), size);
    const RichText text = RichText::parse(markup, RichTextStyle{});
    const FixedAdvanceFont font;
    for (const float width : {0.0f, 37.0f, 400.0f}) {
        TextLayoutSettings settings;
        settings.rect = Rect(0, 0, width, 200);
        settings.alignment = width > 100 ? TextAnchor::MiddleCenter : TextAnchor::UpperLeft;
        settings.truncate = width == 37.0f;
        const TextLayout layout = TextLayout::build(text, font, settings);
        for (const PlacedGlyph& g : layout.glyphs)
            layout.linkAt(text, g.box.center());
    }
    return 0;
}
