#include "screens/credits_layout.h"

#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

void CreditsLayout::apply() {
    const int landscape = world().screen().width() > world().screen().height() ? 1 : 0;
    if (landscape == landscape_)
        return;
    landscape_ = landscape;
    if (portraitLogo)
        portraitLogo->setActive(!landscape);
    if (landscapeLogo)
        landscapeLogo->setActive(landscape);
    if (text) {
        text->setAnchors(landscape ? Vector2{0.34f, 0.04f} : Vector2{0.04f, 0.04f},
                         landscape ? Vector2{0.95f, 0.86f} : Vector2{0.93f, 0.72f});
        text->setSizeDelta({0, 0});
        text->setAnchoredPosition({0, 0});
    }
}

}  // namespace korvel
