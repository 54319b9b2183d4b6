#pragma once

#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/math/color.h"
#include "engine/scene/behaviour.h"
#include "game/pixel.h"

namespace korvel {

class Sprite;
class SpriteRenderer;
class Texture2D;

// A loader picture that builds itself up pixel by pixel in one of several orders, then shows the
// node's own picture and fades the built-up copy away.
class animationImage : public Behaviour {
  public:
    std::shared_ptr<Texture2D> tex;
    std::shared_ptr<Sprite> mySprite;
    std::shared_ptr<Sprite> mySpriteResult;
    Ref<SpriteRenderer> sr;
    Ref<SpriteRenderer> srResult;
    Ref<Node> newSpriteObj;
    Ref<Node> newSpriteResult;
    Color C = Color::clear();
    float pixelsPerUnit = 100.0f;
    std::vector<Pixel> listePixels;
    std::vector<std::vector<Pixel>> listeColPixels;
    // 1: random pixels, ever more per frame step; 2: a column per step; 3: two rows per step;
    // any other value builds nothing.
    int ChoixAnimation = 1;
    bool animationFinie = false;
    bool affichageFini = false;
    int numPix = 0;
    int nbPix = 0;
    int nbAfficher = 1;
    // Picks the pixels of style 1; seeded so that a run can be repeated.
    Random random;

    void awake() override;
    void start() override;
    void update() override;

  private:
    void hideOwnPicture();
    void build();
    void show(const Pixel& p);
    void finishBuildUp();
    void fadeStep();

    bool built_ = false;
};

}  // namespace korvel
