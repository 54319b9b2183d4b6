/*
 * Compares the screen's width and height on each call and moves the logos, text and scrollbar only
 * when the orientation has changed.
 */
#include "screens/credits_layout.h"

#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"

namespace korvel {

void CreditsLayout::apply() {
    const int landscape = world().screen().width() > world().screen().height() ? 1 : 0;
    // `landscape_` starts at -1, which matches neither 0 nor 1, so the first call gets through. A
    // square screen counts as portrait.
    if (landscape == landscape_)
        return;
    landscape_ = landscape;
    if (portraitLogo)
        portraitLogo->setActive(!landscape);
    if (landscapeLogo)
        landscapeLogo->setActive(landscape);
    const Vector2 low = landscape ? Vector2{0.34f, 0.04f} : Vector2{0.04f, 0.04f};
    const Vector2 high = landscape ? Vector2{0.93f, 0.86f} : Vector2{0.93f, 0.72f};
    if (text) {
        text->setAnchors(low, high);
        text->setSizeDelta({0, 0});
        text->setAnchoredPosition({0, 0});
    }
    if (bar) {
        bar->setAnchors({high.x + 0.02f, low.y}, {high.x + 0.02f, high.y});
        bar->setAnchoredPosition({0, 0});
    }
}

}  // namespace korvel
