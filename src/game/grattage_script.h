#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/core/screen.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/physics/raycast_hit.h"
#include "game/scratch_cover.h"
#include "widgets/content_widgets.h"

namespace korvel {

class Button;
class Collider;
class Label;
class Renderer;
class TextMesh;
class Texture2D;

// The scratch card of a "Jeu" layer: a cover picture rubbed away with the finger over the back
// picture that shows the result the content server decided for this player.
class GrattageScript : public TappableWidget {
  public:
    using LaunchIsPlaying = Event<bool>;

    std::string markerUID;
    std::string appName;
    Ref<Node> boutonGagne;
    Ref<Node> boutonPerdu;
    Ref<Node> goFront;
    Ref<Node> goBack;
    Ref<Node> emailPanel;
    Ref<Label> emailPanel_mail;
    Ref<Label> emailPanel_text;
    Ref<Button> emailPanel_button;
    Ref<Renderer> srBack;
    std::shared_ptr<Texture2D> tex;
    std::shared_ptr<Texture2D> imageGrattable;
    Color C = Color::clear();
    Ref<Node> fireworks;
    Ref<Node> bravo;
    Ref<Node> perdu;
    Ref<Node> panelButton;
    bool reussite = true;
    bool rejouer = false;
    std::string reglement;
    std::string optin;
    std::string status;
    std::string id;
    std::string nameJeu;
    std::string reward_msg;
    std::string link_of_reward;
    std::string token;
    std::string recup_mail_tirage;
    bool tirage_au_sort = false;
    bool isError = false;
    std::string errorMessage;
    Ref<Node> pano_regles;
    Ref<Node> pano_error;
    std::vector<Ref<Node>> ancesters;
    Ref<Collider> colliderPlaneFront;
    Ref<TextMesh> resultLabel;
    Ref<Node> resultLabelBacking;
    float pourcentageSeuil = 0.8f;
    int TailleDuPinceau = 70;
    static inline LaunchIsPlaying launchIsPlayingEvt;
    bool isPlaying = false;
    float l = 0.0f;
    float L = 0.0f;
    Vector3 A;
    Vector3 B;
    Vector3 D;
    Vector2 u;
    Vector2 v;
    // The loader picture over the card while its pictures download: shown from `init` until the
    // game starts or fails.
    Ref<Node> loader;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void init(const std::string& bddid, const std::string& url, float posX, float posY,
              float rotation, float sizeX, float sizeY, float inclinaison, float elevation,
              bool requestAutoPlay, const std::string& widgetUrl) override;
    void OnLoadImageFinish() override;
    Routine LoadBackImage();
    void DemarerLeJeu();
    void UpdateScratingZone();
    void UpdateScratchingZoneOnOrientationChange(DeviceOrientation orientation);
    void UpdateScratchingZoneOnResolutionChange(Vector2 resolution);
    // Recomputes the zone whenever `event` is raised, for as long as this widget lives.
    void UpdateScratingZoneOn(Event<>& event);
    Vector2 calculCoordonnees(const RaycastHit& hit);
    void pinceau(int i, int j, Color teinte, int taille);
    void toutdecouvert();
    void OnGagne();
    void OnPerdu();
    void CloseButtons();
    void StopClick() override;
    void TriggerAction() override;
    void TriggerWidgetAction(Collider* collider) override;

    // The cover being scratched, while the game runs.
    const std::optional<ScratchCover>& cover() const { return cover_; }

  private:
    void showErrorMarker();
    void endStroke();
    void paintAt(Vector2 coordinates);

    std::optional<ScratchCover> cover_;
    std::shared_ptr<Texture2D> backTexture_;
    SubscriptionBag subscriptions_;
};

}  // namespace korvel
