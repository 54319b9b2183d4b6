/*
 * Stands up a world in which one scratch card can be loaded over loopback HTTP and rubbed with a
 * simulated finger. The constructor registers the services, camera and panels and records the card
 * events; begin serves two canned answers and starts the card, and place adds the waiting. The
 * stroke helpers turn cover texels into screen points and step the world after every touch, so a
 * card must exist before they are used.
 */
#include "game/card_scene.h"

#include <algorithm>

#include "engine/render/camera.h"
#include "engine/render/texture2d.h"
#include "game/pano_error.h"
#include "screens/game_nodes.h"
#include "screens/marker_nodes.h"

namespace korvel::testing {

std::string pngOf(const ImageCodec& codec, int width, int height, Color colour) {
    Texture2D picture(width, height);
    picture.fill(colour);
    const auto bytes = codec.encodePng(picture);
    return {bytes.begin(), bytes.end()};
}

// The initialisers depend on the declaration order in the class: w and codec must exist before
// http, and server before contentServer.
CardScene::CardScene(ImageLimits limits)
    : codec(limits),
      http(std::make_unique<CurlHttpClient>(w->mainThreadQueue(), codec)),
      contentServer{server.baseUrl()} {
    w->setService<HttpClient>(http.get());
    w->setService<ContentServer>(&contentServer);
    w->setService<Device>(&device);
    w->screen().setSize(720, 1280);
    Node& cameraNode = w->createNode("ARCamera");
    cameraNode.tag = "MainCamera";
    cameraNode.addComponent<Camera>();
    cameraNode.transform().setPosition({0, 10, 0});
    cameraNode.transform().setEulerAngles({90, 0, 0});
    root = &w->createNode("AugmentationObject");
    rulesPanel = &w->createNode("pano_regles");
    rulesPanel->setActive(false);
    errorPanel = &w->createNode("pano_error");
    errorPanel->addComponent<PanoError>();
    errorPanel->setActive(false);
    subscriptions_ += KorvelWidget::addEventOnContentEvt.subscribe(
        [this](const std::string&, int code) { events.push_back(code); });
    subscriptions_ += KorvelWidget::finishLoadContentEvent.subscribe(
        [this](const std::string&, const std::string&) { ++loadsFinished; });
    subscriptions_ +=
        GrattageScript::launchIsPlayingEvt.subscribe([this](bool p) { playing.push_back(p); });
    w.step();
}

// Unsubscribing comes first, so events raised during teardown no longer reach this object's
// counters. The HTTP service is withdrawn last because http is destroyed before w, and the world
// would otherwise keep a dangling pointer.
CardScene::~CardScene() {
    subscriptions_.clear();
    if (root)
        w->destroy(*root);
    w.step(2);
    w->setService<HttpClient>(nullptr);
}

GrattageScript& CardScene::begin(const std::string& status, CannedResponse coverAnswer,
                                 CannedResponse backAnswer) {
    server.setResponse("GET", "/cover.png", std::move(coverAnswer));
    server.setResponse("GET", "/back.png", std::move(backAnswer));
    Node& node = w->instantiate(jeuWidgetTemplate(noImageTexture()), root);
    card = node.getComponent<GrattageScript>();
    card->TailleDuPinceau = brush;
    card->reussite = status == "gagne";
    // This also catches "perdu-tirage", which is why that status clears the flag again below.
    card->isError = status != "gagne" && status != "perdu";
    card->tirage_au_sort = status == "perdu-tirage";
    if (status == "perdu-tirage")
        card->reussite = false, card->isError = false;
    card->reward_msg = "Un café offert";
    card->pano_regles = *rulesPanel;
    card->pano_error = *errorPanel;
    card->errorMessage = "Error : jeu fermé";
    // An error card gets the cover's address for both pictures, so the answer set for /back.png
    // plays no part.
    const std::string back = card->isError ? "/cover.png" : "/back.png";
    card->init("game-1", server.url("/cover.png"), 2, -2, 0, 4, 4, 0, 0, true, server.url(back));
    return *card;
}

GrattageScript& CardScene::place(const std::string& status, const std::string& coverBody,
                                 const std::string& backBody, int backStatus) {
    // Taken before begin, since one scene may place several cards and the server's count keeps
    // running across them.
    const std::size_t before = server.requestCount();
    begin(status, CannedResponse(200, coverBody, "image/png"),
          CannedResponse(backStatus, backBody, "image/png"));
    // Both pictures asked for and answered, and the answers handled on the main thread.
    w.stepUntilReported(
        [&] { return server.requestCount() >= before + 2 && http->activeTransfers() == 0; });
    // Then the game started, or the card gave up on its pictures.
    w.stepUntilReported(
        [&] { return card->tex || (!card->isError && card->errorOccurFlag->activeSelf()); },
        std::chrono::seconds(5));
    w.step(2);
    return *card;
}

void CardScene::destroyCard() {
    if (card)
        w->destroy(card->node());
    card = nullptr;
    w.step(2);
}

// The fractions assume a 64 x 64 cover: texel (32, 16) lies at A plus half of D - A plus a quarter
// of B - A. Covers of another size would need other divisors.
Vector2 CardScene::screenOfTexel(float x, float y) const {
    const float width = 64, height = 64;
    const Vector3 a = card->A;
    const Vector3 along = card->D - card->A;
    const Vector3 across = card->B - card->A;
    const Vector3 p = a + along * (x / width) + across * (y / height);
    Camera* camera = Camera::main(const_cast<TestWorld&>(w).world());
    const Vector3 s = camera->worldToScreenPoint(p);
    return {s.x, s.y};
}

void CardScene::press(Vector2 p) {
    w->input().touchDown(1, p);
    w.step();
}

void CardScene::move(Vector2 p) {
    w->input().touchMove(1, p);
    w.step();
}

void CardScene::release(Vector2 p) {
    w->input().touchUp(1, p);
    w.step(2);
}

// Three steps from x 10 to x 50 move to about 23.3, 36.7 and exactly 50, and the release repeats
// the last point. With zero steps there is just a press and a release.
void CardScene::stroke(Vector2 fromTexel, Vector2 toTexel, int steps) {
    press(screenOfTexel(fromTexel.x, fromTexel.y));
    for (int s = 1; s <= steps; ++s) {
        const float t = static_cast<float>(s) / static_cast<float>(steps);
        move(screenOfTexel(fromTexel.x + (toTexel.x - fromTexel.x) * t,
                           fromTexel.y + (toTexel.y - fromTexel.y) * t));
    }
    release(screenOfTexel(toTexel.x, toTexel.y));
}

int CardScene::count(int code) const {
    return static_cast<int>(std::count(events.begin(), events.end(), code));
}

}  // namespace korvel::testing
