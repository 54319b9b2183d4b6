#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node_template.h"
#include "game/pixel.h"
#include "game/scratch_cover.h"

namespace korvel {

class Shader;
class Sprite;
class SpriteRenderer;
class Texture2D;

// The older scratch surface, for a flat picture node that carries the cover as its own picture:
// it counts the distinct points rubbed instead of the transparent pixels, and shows its result
// with node templates.
class Grattage : public Behaviour {
  public:
    std::shared_ptr<Texture2D> tex;
    std::shared_ptr<Texture2D> imageGrattable;
    std::shared_ptr<Sprite> mySprite;
    std::shared_ptr<Sprite> mySpriteResult;
    Ref<SpriteRenderer> sr;
    Ref<SpriteRenderer> srResult;
    Ref<Node> newSpriteObj;
    Ref<Node> newSpriteResult;
    Ref<Node> cur;
    // The zone's corner O and edges u, v in the node's x-y plane, as last computed.
    Vector3 plan;
    Vector2 planU;
    Vector2 planV;
    std::shared_ptr<Texture2D> imageResult;
    Ref<Node> ImageAGratter;
    Color C = Color::clear();
    // Texture pixels per scene unit.
    float pixelsPerUnit = 1.0f;
    std::vector<Vector2> pointsEffaces;
    std::vector<Pixel> listePixels;
    NodeTemplate fireworks;
    NodeTemplate bravo;
    NodeTemplate perdu;
    NodeTemplate cursor;
    const Shader* shader = nullptr;
    bool reussite = true;
    bool cursoraffiche = false;
    // A percentage.
    float pourcentageSeuil = 50.0f;
    int TailleDuPinceau = 100;

    void awake() override;
    void update() override;
    void onDestroy() override;

    Vector2 calculCoordonnees(Vector3 point);
    // Records a point met for the first time; false for one met before.
    bool verificateur(Vector2 point);
    // The number of distinct points above which the cover counts as uncovered.
    float seuilDePoints() const;

  private:
    void showCursor();
    void reveal();

    std::optional<ScratchCover> cover_;
    bool revealed_ = false;
};

}  // namespace korvel
