#include "screens/namecard_scene.h"

#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ar/content_manager2.h"
#include "content/marker_data.h"
#include "content/namecard_layout.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"

namespace korvel::testing {

CameraImage cameraFrameWithCard(const std::vector<std::uint8_t>& card, int cardWidth,
                                int cardHeight, const std::array<Vector3, 4>& screenCorners,
                                Vector2 screenSize, int frameWidth, int frameHeight, int padding) {
    // The upright picture the screen shows: as wide as the frame is high.
    const int W = frameHeight;
    const int H = frameWidth;
    cv::Mat upright(H, W, CV_8UC3, cv::Scalar(96, 100, 104));
    const float scale = static_cast<float>(W) / screenSize.x;
    const float top = (H - screenSize.y * scale) * 0.5f;
    std::array<cv::Point2f, 4> to;
    for (std::size_t i = 0; i < 4; ++i) {
        to[i] = {screenCorners[i].x * scale, top + (screenSize.y - screenCorners[i].y) * scale};
    }
    const std::array<cv::Point2f, 4> from{
        {{0, 0},
         {static_cast<float>(cardWidth), 0},
         {0, static_cast<float>(cardHeight)},
         {static_cast<float>(cardWidth), static_cast<float>(cardHeight)}}};
    const cv::Mat cardMat(cardHeight, cardWidth, CV_8UC3, const_cast<std::uint8_t*>(card.data()));
    cv::warpPerspective(cardMat, upright, cv::getPerspectiveTransform(from.data(), to.data()),
                        upright.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    cv::Mat landscape;
    cv::rotate(upright, landscape, cv::ROTATE_90_COUNTERCLOCKWISE);
    CameraImage image;
    image.format = CameraPixelFormat::RGB888;
    image.width = frameWidth;
    image.height = frameHeight;
    image.stride = frameWidth * 3 + padding;
    image.pixels.assign(static_cast<std::size_t>(image.stride) * frameHeight, 0xAB);
    for (int y = 0; y < frameHeight; ++y) {
        std::copy_n(landscape.ptr<std::uint8_t>(y), frameWidth * 3,
                    image.pixels.data() + static_cast<std::size_t>(y) * image.stride);
    }
    return image;
}

std::vector<std::uint8_t> cardPicture(int width, int height, const std::vector<TextLine>& lines,
                                      int pixelSize) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 255);
    drawTextRgb(rgb, width, height, width * 3, lines, pixelSize, 40);
    return rgb;
}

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

CameraImage NamecardScene::blankFrame(int width, int height, int padding) const {
    CameraImage image;
    image.format = CameraPixelFormat::RGB888;
    image.width = width;
    image.height = height;
    image.stride = width * 3 + padding;
    image.pixels.assign(static_cast<std::size_t>(image.stride) * height, 200);
    return image;
}

std::size_t NamecardScene::attempts() {
    std::size_t n = 0;
    for (const auto& line : w.log().lines())
        n += line.message.starts_with("<color=orange>GetTexture =></color>") ? 1 : 0;
    return n;
}

}  // namespace korvel::testing
