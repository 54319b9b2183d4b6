/*
 * Runs a scratch card inside a widget, from loading its pictures to showing a win or a loss.
 * OnLoadImageFinish starts LoadBackImage, which fetches the result picture and calls DemarerLeJeu;
 * that creates tex and cover_, and update ignores the pointer until they exist. UpdateScratingZone
 * computes the corner and edges that calculCoordonnees uses to turn a hit into texture pixels, so
 * it has to run before painting and again after a layout change. On release toutdecouvert compares
 * the uncovered share with the threshold and, once it is passed, shows the outcome and drops tex
 * and cover_.
 */
#include "game/grattage_script.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/vector_text.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture2d.h"
#include "game/pano_error.h"
#include "game/pano_form.h"
#include "platform/http_client.h"
#include "shell/check_for_orientation.h"

namespace korvel {

namespace {

void setShown(const Ref<Node>& node, bool shown) {
    if (node)
        node->setActive(shown);
}

bool hits(const Ref<Node>& button, const Collider* collider) {
    // An inactive button is never hit, and the null test keeps a missing collider from matching a
    // button that has none itself.
    return collider && button && button->activeInHierarchy() &&
           button->getComponent<Collider>() == collider;
}

}  // namespace

void GrattageScript::awake() {
    KorvelWidget::awake();
    // The callbacks capture this, which is why onDestroy clears subscriptions_ before it releases
    // anything.
    subscriptions_ += CheckForOrientation::OnOrientationChange.subscribe(
        [this](DeviceOrientation o) { UpdateScratchingZoneOnOrientationChange(o); });
    subscriptions_ += CheckForOrientation::OnResolutionChange.subscribe(
        [this](Vector2 r) { UpdateScratchingZoneOnResolutionChange(r); });
    subscriptions_ += PanoForm::finishToSubscribe.subscribe([this] { CloseButtons(); });

    // The chain starts with this node and ends at the root. It is taken once, so a later change of
    // parent is not followed by UpdateScratingZone.
    ancesters.clear();
    for (Transform* t = &transform(); t; t = t->parent())
        ancesters.emplace_back(t->node());

    for (const Ref<Node>* hidden : {&goFront, &goBack, &boutonGagne, &boutonPerdu,
                                    &resultLabelBacking, &bravo, &perdu, &fireworks, &loader})
        setShown(*hidden, false);
    setShown(panelButton, true);
}

void GrattageScript::start() {
    C = Color::clear();
}

void GrattageScript::onDestroy() {
    subscriptions_.clear();
    // The texture still on the plane is spared below, as is the noImageTexture placeholder. After
    // DemarerLeJeu the plane shows tex, so the original cover is the one destroyed.
    std::shared_ptr<Texture> shown;
    if (imagePlane && imagePlane->material())
        shown = imagePlane->material()->mainTexture();
    if (imageGrattable && imageGrattable != noImageTexture && imageGrattable != shown)
        destroyImmediate(*imageGrattable);
    if (backTexture_)
        destroyImmediate(*backTexture_);
    // The back material must not keep pointing at the texture just destroyed.
    if (srBack && srBack->material())
        srBack->material()->setMainTexture(nullptr);
    imageGrattable.reset();
    backTexture_.reset();
    tex.reset();
    cover_.reset();
    KorvelWidget::onDestroy();
}

void GrattageScript::UpdateScratingZoneOn(Event<>& event) {
    // The subscription joins the others, so it ends with them in onDestroy.
    subscriptions_ += event.subscribe([this] { UpdateScratingZone(); });
}

void GrattageScript::UpdateScratchingZoneOnOrientationChange(DeviceOrientation) {
    UpdateScratingZone();
}

void GrattageScript::UpdateScratchingZoneOnResolutionChange(Vector2) {
    UpdateScratingZone();
}

void GrattageScript::init(const std::string& bddid_, const std::string& url, float posX, float posY,
                          float rotation_, float sizeX, float sizeY, float inclinaison_,
                          float elevation_, bool requestAutoPlay_, const std::string& widgetUrl_) {
    KorvelWidget::init(bddid_, url, posX, posY, rotation_, sizeX, sizeY, inclinaison_, elevation_,
                       requestAutoPlay_, widgetUrl_);
    // The card may already have given up (no back picture address, or no HTTP client).
    if (!loader || tex || (errorOccurFlag && errorOccurFlag->activeSelf()))
        return;
    // The loader lies on the card, which its container stretches to the layer's size: undo the
    // stretch so that it stays round, a third of the card's shorter side across.
    if (sizeX > 0.0f && sizeY > 0.0f && std::isfinite(sizeX) && std::isfinite(sizeY)) {
        // For a card of 3 by 1.5 the side is 0.5 and the scale 1/6 by 1/3; the card's stretch by 3
        // and 1.5 brings both back to 0.5.
        const float side = std::min(sizeX, sizeY) / 3.0f;
        loader->transform().setLocalScale({side / sizeX, side / sizeY, 1.0f});
    }
    loader->setActive(true);
}

void GrattageScript::showErrorMarker() {
    setShown(errorOccurFlag, true);
    setShown(loader, false);
}

void GrattageScript::OnLoadImageFinish() {
    if (panelButton && std::isfinite(ratio))
        panelButton->transform().setLocalScale({ratio, _sizeY, 1.0f});
    KorvelWidget::OnLoadImageFinish();
    // Requested even when isError is set: update returns while tex is null, so DemarerLeJeu must
    // have run before a press on an error card can open pano_error.
    startRoutine(LoadBackImage());
    if (!isError)
        UpdateScratingZone();
    if (isError) {
        showErrorMarker();
        if (pano_error) {
            if (auto* panel = pano_error->getComponent<PanoError>()) {
                panel->errorMsg = errorMessage;
                panel->init();
            }
        }
    }
}

Routine GrattageScript::LoadBackImage() {
    HttpClient* http = world().service<HttpClient>();
    if (!http) {
        log::error("Back picture of game " + bddid + " not loaded: no HTTP client");
        showErrorMarker();
        co_return;
    }
    HttpRequest request = http->getTexture(widgetUrl);
    // The routine is suspended here until the request is over; what follows runs later, after
    // OnLoadImageFinish has moved on.
    co_await request;
    // A transfer error or an error status is no result picture: the game must not start on it.
    if (request.result() != HttpResult::Success) {
        log::error("Back picture of game " + bddid + " not loaded (" + widgetUrl +
                   "): " + request.error());
        showErrorMarker();
        co_return;
    }
    // The throw below and standard exceptions raised during the setup end in one handler, which
    // logs the cause, shows the marker and hides the loader.
    try {
        std::shared_ptr<Texture2D> back = request.texture();
        std::shared_ptr<Texture2D> cover;
        // The cast gives null when the plane carries something other than a 2D texture, and the
        // size test that follows turns this into an error.
        if (imagePlane && imagePlane->material())
            cover = std::dynamic_pointer_cast<Texture2D>(imagePlane->material()->mainTexture());
        if (!cover || cover->width() <= 0 || cover->height() <= 0)
            throw HttpContentError("no cover picture to scratch");
        setShown(goBack, true);
        backTexture_ = back;
        if (srBack && srBack->material())
            srBack->material()->setMainTexture(back);
        // Must be set before DemarerLeJeu, which dereferences it without a test.
        imageGrattable = cover;
        if (resultLabel)
            resultLabel->text = reward_msg;
        DemarerLeJeu();
        setShown(loader, false);
        FinishLoadContent();
    } catch (const std::exception& error) {
        log::error("Game " + bddid + " not started (" + widgetUrl + "): " + error.what());
        showErrorMarker();
    }
}

void GrattageScript::DemarerLeJeu() {
    log::info("La texture BEFORE de " + imageGrattable->name + " est au format " +
              textureFormatName(imageGrattable->format()));
    AddEventOnContent(1);
    const Screen& screen = world().screen();
    // 20 goes with a screen wider than it is high, 21 with the others, square ones included.
    AddEventOnContent(screen.width() > screen.height() ? 20 : 21);
    // The picture on the plane may be shared (the placeholder of a failed cover): the strokes go
    // into a copy that belongs to this card.
    tex = std::make_shared<Texture2D>(*imageGrattable);
    tex->apply();
    // tex, cover_ and the plane's material share one texture from here on, so a stroke becomes
    // visible as soon as tex is applied.
    cover_.emplace(tex);
    if (imagePlane && imagePlane->material())
        imagePlane->material()->setMainTexture(tex);
    log::info("La texture AFTER de " + tex->name + " est au format " +
              textureFormatName(tex->format()));
}

void GrattageScript::UpdateScratingZone() {
    if (!goFront)
        return;
    const Vector3 containerScale =
        widgetContainer ? widgetContainer->transform().localScale() : Vector3::one();
    // l and L are the zone's full extents along goFront's right and forward. They are the product
    // of the local x and z scales of the container, this node and its ancestors: a container scale
    // of 2 with ancestor scales of 1 and 0.5 gives 1. An ancestor whose reference is empty is
    // skipped.
    l = containerScale.x;
    L = containerScale.z;
    for (const Ref<Node>& ancestor : ancesters) {
        if (!ancestor)
            continue;
        const Vector3 s = ancestor->transform().localScale();
        l *= s.x;
        L *= s.z;
    }
    const Transform& front = goFront->transform();
    const Vector3 p = front.position();
    const Vector3 r = front.right();
    const Vector3 f = front.forward();
    // A is the corner at the right and forward end; u runs from it to D across the width and v to
    // B across the depth. Both keep only x and z, with z stored in their y. With goFront unrotated
    // at the origin, l = 2 and L = 1, A is (1, 0, 0.5), u (-2, 0) and v (0, -1).
    A = p + r * (l / 2) + f * (L / 2);
    B = p + r * (l / 2) - f * (L / 2);
    D = p - r * (l / 2) + f * (L / 2);
    u = {D.x - A.x, D.z - A.z};
    v = {B.x - A.x, B.z - A.z};
}

// Solves p = A + c * u + b * v in the x-z plane, using the zone as UpdateScratingZone last left
// it. With A (1, 0, 0.5), u (-2, 0) and v (0, -1), a hit at (0.5, 0, 0.25) has det 2 and gives b
// and c of 0.25, which is pixel (100, 50) of a 400 by 200 texture. Without a texture the result is
// (0, 0) for finite b and c.
Vector2 GrattageScript::calculCoordonnees(const RaycastHit& hit) {
    const Vector3 p = hit.point;
    float b = 1.0f;
    const float det = v.y * u.x - v.x * u.y;
    if (det != 0.0f) {
        b = (u.x * (p.z - A.z) - u.y * (p.x - A.x)) / det;
    } else {
        log::info("Calcul impossible, attentions aux vecteurs " + toText(u) + " et " + toText(v));
    }
    float c = 1.0f;
    if (u.x != 0.0f) {
        c = (p.x - A.x - b * v.x) / u.x;
    } else {
        log::info("Calcul impossible, attentions au vecteur " + toText(u));
    }
    const float width = tex ? static_cast<float>(tex->width()) : 0.0f;
    const float height = tex ? static_cast<float>(tex->height()) : 0.0f;
    return {c * width, b * height};
}

void GrattageScript::pinceau(int i, int j, Color teinte, int taille) {
    if (cover_)
        cover_->pinceau(i, j, teinte, taille);
}

void GrattageScript::paintAt(Vector2 coordinates) {
    if (!tex)
        return;
    // A hit far off the zone (or a nearly flat zone) gives coordinates no disc of the brush can
    // reach: nothing to paint, and no conversion of an out-of-range float.
    const double reach = static_cast<double>(TailleDuPinceau) + 1.0;
    const double x = coordinates.x;
    const double y = coordinates.y;
    if (!std::isfinite(x) || !std::isfinite(y) || x <= -reach || y <= -reach ||
        x >= tex->width() + reach || y >= tex->height() + reach)
        return;
    pinceau(static_cast<int>(x), static_cast<int>(y), C, TailleDuPinceau);
    tex->apply();
}

void GrattageScript::endStroke() {
    isPlaying = false;
    launchIsPlayingEvt.raise(false);
}

void GrattageScript::update() {
    Input& input = world().input();
    const int touches = input.touchCount();
    // A first finger resting on the interface belongs to the interface, so the card ignores the
    // whole frame.
    if (touches > 0 && input.isPointerOverUI(input.getTouch(0).fingerId))
        return;
    if (!tex || !goFront || (!canClick && touches > 0))
        return;
    // A second finger blocks scratching: canClick stays false, and the test above turns touches
    // away, until StopClick sets it again.
    if (touches > 1) {
        canClick = false;
        return;
    }
    const bool released = input.getButtonUp("Fire1");
    if (canClick && input.getButton("Fire1")) {
        Camera* camera = Camera::main(world());
        if (!camera)
            return;
        const Vector2 pointer = input.mousePosition();
        RaycastHit nearest;
        // The card's own collider has to be the hit reported for the ray; a hit on something else
        // paints nothing.
        if (!Physics::raycast(world(), camera->screenPointToRay({pointer.x, pointer.y, 0.0f}),
                              nearest) ||
            !elementCollider || nearest.collider != elementCollider.get())
            return;
        // The zone is refreshed at the start of a stroke, not at each point, to take in moves that
        // raised no orientation or resolution event.
        if (!isPlaying && !isError)
            UpdateScratingZone();
        if (isError) {
            isPlaying = true;
            if (pano_error && !pano_error->activeSelf())
                pano_error->setActive(true);
        } else {
            // Listeners get true once per stroke, before isPlaying is set; endStroke sends the
            // matching false.
            if (!isPlaying)
                launchIsPlayingEvt.raise(true);
            isPlaying = true;
            paintAt(calculCoordonnees(nearest));
        }
    } else if (released && isPlaying) {
        endStroke();
    }
    // Judged on release, so the result does not appear in the middle of a stroke. This can reset
    // tex and cover_, so nothing after it may rely on them.
    if (released)
        toutdecouvert();
    if (touches == 0 && canClick && isPlaying)
        InvokeReleasedEvt(elementCollider.get());
}

void GrattageScript::toutdecouvert() {
    // An error card has nothing to uncover: its cover never reveals a result.
    if (!cover_ || isError)
        return;
    // The share must exceed the threshold, so equality keeps the game going, and the negated form
    // treats NaN the same way.
    if (!(cover_->uncoveredFraction() > pourcentageSeuil))
        return;
    if (goFront)
        world().destroy(*goFront);
    AddEventOnContent(2);
    if (reussite && bravo) {
        setShown(bravo, true);
        setShown(fireworks, true);
        setShown(boutonGagne, true);
        setShown(resultLabelBacking, true);
    } else if (!reussite && perdu) {
        setShown(perdu, true);
        // A lost game offers its button only with tirage_au_sort, whereas a won one shows its
        // button regardless.
        if (tirage_au_sort)
            setShown(boutonPerdu, true);
        setShown(resultLabelBacking, true);
    }
    // Ends the game: update returns on the null tex and toutdecouvert on the empty cover_, so the
    // outcome is shown once.
    tex.reset();
    cover_.reset();
}

void GrattageScript::OnGagne() {
    setShown(pano_regles, true);
    AddEventOnContent(10);
}

void GrattageScript::OnPerdu() {
    setShown(pano_regles, true);
    AddEventOnContent(11);
}

void GrattageScript::CloseButtons() {
    if (boutonGagne && boutonPerdu) {
        boutonGagne->setActive(false);
        boutonPerdu->setActive(false);
    }
}

// Allows strokes again by setting canClick, which a second finger had cleared in update. It also
// sends false to the listeners, even when no stroke was under way.
void GrattageScript::StopClick() {
    canClick = true;
    endStroke();
}

// Ends the stroke as endStroke does but leaves canClick as it is, so a block set by a second
// finger remains.
void GrattageScript::TriggerAction() {
    isPlaying = false;
    launchIsPlayingEvt.raise(false);
}

void GrattageScript::TriggerWidgetAction(Collider* collider) {
    if (hits(boutonGagne, collider))
        OnGagne();
    else if (hits(boutonPerdu, collider))
        OnPerdu();
    // The base handler runs in either case, also after one of the two buttons has been handled.
    TappableWidget::TriggerWidgetAction(collider);
}

}  // namespace korvel
