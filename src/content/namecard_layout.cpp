/*
 * Turns a marker fit into the card's layout; a 2 by 1 fit gives position (1, -0.5).
 */
#include "content/namecard_layout.h"

namespace korvel {

NamecardLayout namecardLayout(const MarkerFit& fit) {
    NamecardLayout layout;
    layout.parentScale = fit.parentScale;
    layout.position = {fit.sizeX * 0.5f, -fit.sizeY * 0.5f};
    layout.size = {fit.sizeX, fit.sizeY};
    return layout;
}

}  // namespace korvel
