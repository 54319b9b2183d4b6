/*
 * Assembles the AR screen on simulated services and offers helpers to place a card, find its
 * corners on the screen and make camera pictures. The constructor registers services, folders and
 * screen size first, because the screen is built from that world in one call. The remaining
 * methods work on the built screen or read the world's log.
 */
#include "screens/namecard_scene.h"

#include <filesystem>

#include "ar/content_manager2.h"
#include "content/marker_data.h"
#include "content/namecard_layout.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"

namespace korvel::testing {

// The initialisers rely on the order of the members: world and codec come before the client, and
// the server before the content address taken from it.
NamecardScene::NamecardScene(bool ocr)
    : http(w->mainThreadQueue(), codec), content{server.baseUrl()} {
    w->setService<ArPlatform>(&ar);
    w->setService<HttpClient>(&http);
    w->setService<ContentServer>(&content);
    w->setService<Device>(&device);
    folders.persistentDataPath = data.path();
    if (ocr) {
        folders.streamingAssetsPath = assets.path();
        std::filesystem::copy_file(KORVEL_TESSDATA_ARCHIVE, assets / "tessdata.tgz");
    }
    w->setService<AppFolders>(&folders);
    w->screen().setSize(540, 960);
    screen = buildModeRaAuto(w.world(), "demo");
    // Until tracking moves it, the camera looks down at the whole marker from above.
    screen.arCamera->transform().setPosition({0.0f, 55.0f, 0.0f});
    screen.arCamera->transform().setRotation(Quaternion::Euler(90.0f, 180.0f, 0.0f));
    w.step();
}

NamecardContent& NamecardScene::placeCard(Vector2 size) {
    MarkerData marker;
    marker.type = "vcard";
    marker.target_url = server.url("card.png");
    marker.target_low_lod_url = server.url("card-low.png");
    NamecardLayout layout;
    layout.position = {size.x * 0.5f, -size.y * 0.5f};
    layout.size = size;
    manager().placeNamecard("card-1", marker, layout);
    Node& root = *screen.augmentation;
    NamecardContent* card = nullptr;
    // The last matching child wins, so with several cards present the one placed latest is
    // returned.
    for (std::size_t i = 0; i < root.childCount(); ++i) {
        if (auto* c = root.child(i).getComponent<NamecardContent>())
            card = c;
    }
    return *card;
}

std::array<Vector3, 4> NamecardScene::cornersOnScreen(NamecardContent& card) {
    const Camera& camera = *Camera::main(w.world());
    std::array<Vector3, 4> corners;
    const Ref<Node>* nodes[] = {&card.topLeft, &card.topRight, &card.bottomLeft, &card.bottomRight};
    for (std::size_t i = 0; i < 4; ++i)
        corners[i] = camera.worldToScreenPoint((*nodes[i])->transform().position());
    return corners;
}

// A row takes three bytes per pixel plus the padding: width 80 with padding 7 gives a stride of
// 247, and 40 rows give 9880 bytes. Every byte is 200, an even light grey.
CameraImage NamecardScene::blankFrame(int width, int height, int padding) const {
    CameraImage image;
    image.format = CameraPixelFormat::RGB888;
    image.width = width;
    image.height = height;
    image.stride = width * 3 + padding;
    image.pixels.assign(static_cast<std::size_t>(image.stride) * height, 200);
    return image;
}

// Counts log lines with this prefix, so clearing the log also sets the number of attempts back to
// zero.
std::size_t NamecardScene::attempts() {
    std::size_t n = 0;
    for (const auto& line : w.log().lines())
        n += line.message.starts_with("<color=orange>GetTexture =></color>") ? 1 : 0;
    return n;
}

}  // namespace korvel::testing
