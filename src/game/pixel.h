#pragma once

#include "engine/math/color.h"

namespace korvel {

// One pixel of a texture: its column, its row and its colour.
struct Pixel {
    int i = 0;
    int j = 0;
    Color couleur;

    Pixel() = default;
    Pixel(int i1, int j1, Color coul) : i(i1), j(j1), couleur(coul) {}
};

}  // namespace korvel
