/*
 * Builds a picture up on a child node from a wiped copy of tex, then turns the node's own renderer
 * back on and fades the copy out. build records the source pixels in listePixels, in an order
 * chosen by ChoixAnimation, and update paints them back in batches. Once the list is empty,
 * finishBuildUp hands over to fadeStep, which runs until affichageFini is set. start must have run
 * build before update does anything, which built_ tracks.
 */
#include "game/animation_image.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture2d.h"

namespace korvel {

void animationImage::awake() {
    hideOwnPicture();
}

void animationImage::hideOwnPicture() {
    if (auto* own = node().getComponent<SpriteRenderer>())
        own->setEnabled(false);
}

void animationImage::start() {
    hideOwnPicture();
    animationFinie = false;
    affichageFini = false;
    C = Color::clear();
    build();
}

void animationImage::build() {
    Node& child = node().createChild("SpriteAnimee");
    child.transform().setPosition(transform().position());
    child.transform().setRotation(transform().rotation());
    newSpriteObj = child;
    // Without a picture there is nothing to build up: the loader stays as it is.
    if (!tex) {
        log::info("pas d'image de loader");
        return;
    }
    log::info("La texture de " + tex->name + " est au format " + textureFormatName(tex->format()));
    // The pixels are painted over: work on a copy, never on a picture someone else shows.
    tex = std::make_shared<Texture2D>(*tex);
    const int width = tex->width();
    const int height = tex->height();
    mySprite =
        Sprite::create(tex, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                       {0.5f, 0.5f}, pixelsPerUnit / 10.0f);
    auto& renderer = child.addComponent<SpriteRenderer>();
    renderer.sprite = mySprite;
    renderer.color = Color::white();
    renderer.sortingOrder = 1;
    sr = renderer;

    listePixels.clear();
    listeColPixels.clear();
    auto add = [&](int i, int j) { listePixels.emplace_back(i, j, tex->getPixel(i, j)); };
    if (ChoixAnimation == 3) {
        for (int j = 1; j < height; ++j)
            for (int i = 0; i < width; ++i)
                add(i, j);
        // Row 0 is listed last, so a picture 4 pixels high is listed as rows 1, 2, 3, 0. The
        // default branch below does the same with column 0.
        for (int i = 0; i < width && height > 0; ++i)
            add(i, 0);
    } else if (ChoixAnimation == 4) {
        // This style fills listeColPixels and leaves listePixels empty, so nbPix becomes 0.
        for (int j = 0; j < height; ++j) {
            std::vector<Pixel> row;
            for (int i = 0; i < width; ++i)
                row.emplace_back(i, j, tex->getPixel(i, j));
            listeColPixels.push_back(std::move(row));
        }
    } else {
        for (int i = 1; i < width; ++i)
            for (int j = 0; j < height; ++j)
                add(i, j);
        for (int j = 0; j < height && width > 0; ++j)
            add(0, j);
    }
    // The wipe has to follow the listing above: from here on only the lists hold the original
    // colours.
    tex->fill(C);
    tex->apply();
    nbPix = static_cast<int>(listePixels.size());
    built_ = true;
}

void animationImage::show(const Pixel& p) {
    tex->setPixel(p.i, p.j, p.couleur);
}

// Reached one update after the last batch was painted; the fade begins with the update after that.
void animationImage::finishBuildUp() {
    if (auto* own = node().getComponent<SpriteRenderer>())
        own->setEnabled(true);
    animationFinie = true;
}

void animationImage::fadeStep() {
    const int width = tex->width();
    const int height = tex->height();
    // Stays 0 for a texture without pixels, which ends the fade at the first step. A last pixel of
    // alpha 1 takes about ten steps.
    float last = 0.0f;
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j) {
            Color c = tex->getPixel(i, j);
            c.a -= 0.1f;
            tex->setPixel(i, j, c);
            last = c.a;
        }
    tex->apply();
    if (last <= 0.0f)
        affichageFini = true;
}

void animationImage::update() {
    if (!built_ || affichageFini)
        return;
    if (animationFinie) {
        fadeStep();
        return;
    }
    // Leaves before finishBuildUp can run, so for the other styles the node's own picture, hidden
    // in awake and start, stays hidden.
    if (ChoixAnimation < 1 || ChoixAnimation > 3)
        return;
    if (listePixels.empty()) {
        finishBuildUp();
        return;
    }
    const auto remaining = static_cast<int>(listePixels.size());
    if (ChoixAnimation == 1) {
        const int shown = nbPix - remaining;
        // The batch grows with what is already painted: 2 pixels at the start, 12 once 100 are
        // shown.
        nbAfficher = shown / 10 + 2;
        for (int n = std::min(remaining, nbAfficher); n > 0; --n) {
            const auto pick =
                static_cast<std::size_t>(random.range(0, static_cast<int>(listePixels.size())));
            show(listePixels[pick]);
            // The order of the ones left does not matter: every pick is uniform among them.
            listePixels[pick] = listePixels.back();
            listePixels.pop_back();
        }
    } else {
        // For style 2 the list runs column by column, so height pixels make up one whole column.
        const int batch = ChoixAnimation == 2 ? tex->height() : 2 * tex->height();
        const int count = std::min(remaining, batch);
        for (int n = 0; n < count; ++n)
            show(listePixels[static_cast<std::size_t>(n)]);
        // Shown pixels leave the list from the front.
        listePixels.erase(listePixels.begin(), listePixels.begin() + count);
    }
    // Progress is measured against nbPix, the full count fixed in build, because the list itself
    // shrinks.
    numPix = nbPix - static_cast<int>(listePixels.size());
    tex->apply();
}

}  // namespace korvel
