// The picture widgets and the fullscreen picture viewer of the AR screen, downloading from
// korvel-server over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ar/animations_manager.h"
#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "engine/tween/easing.h"
#include "engine/ui/aspect_ratio_fitter.h"
#include "engine/ui/button.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "screens/mode_ra_auto.h"
#include "server/server_harness.h"
#include "support/fixed_device.h"
#include "support/test_world.h"
#include "widgets/face3d_manager.h"
#include "widgets/image_content.h"
#include "widgets/image_fullscreen_player.h"
#include "widgets/marker_content.h"
#include "widgets/zoom_and_drag_ui.h"

namespace korvel::testing {
namespace {

using server::testing::ServerProcess;
using server::testing::TempDir;
using server::testing::writeFile;
using EmptyActionRaise = void (*)();

// The texture is local and gone on return, so making a file leaves the live texture counts of the
// tests unchanged. The bytes are copied by range, which keeps zero bytes inside the string.
std::string png(const PngJpegImageCodec& codec, int width, int height, Color colour) {
    Texture2D picture(width, height);
    picture.fill(colour);
    const auto bytes = codec.encodePng(picture);
    return {bytes.begin(), bytes.end()};
}

// korvel-server on a content folder of pictures, shared by the tests of this file. The large
// pictures are written when a test first asks for them (the server reads files at each request).
struct PictureServer {
    TempDir content;
    std::unique_ptr<ServerProcess> process;
    PngJpegImageCodec codec;

    PictureServer() {
        // The small pictures are in place before the server process starts on the folder.
        const auto media = content.path() / "media";
        writeFile(media / "preview.png", png(codec, 64, 32, Color::red()));
        writeFile(media / "full_1000x500.png", png(codec, 1000, 500, Color::green()));
        const std::string whole = png(codec, 200, 200, Color::green());
        // The first half of a valid PNG: it begins like a proper file, and its data then breaks
        // off, so the download succeeds and the decoding fails.
        writeFile(media / "truncated.png", whole.substr(0, whole.size() / 2));
        process = std::make_unique<ServerProcess>(content.path(), content.path() / "db.sqlite");
    }
    std::string media(const std::string& name) {
        const struct {
            const char* name;
            int width, height;
        } large[] = {
            {"full_4096.png", 4096, 4096},
            {"wide_4097x100.png", 4097, 100},
            {"wide_9000x100.png", 9000, 100},
        };
        // Only a listed name that has no file yet is written. Any other name simply becomes an
        // address, which is how "missing.png" leads to a request the server cannot fill.
        for (const auto& picture : large) {
            const auto file = content.path() / "media" / picture.name;
            if (name == picture.name && !std::filesystem::exists(file))
                writeFile(file, png(codec, picture.width, picture.height, Color::blue()));
        }
        return process->url("media/" + name);
    }
    // The media paths of the GET requests the server answered, in order.
    std::vector<std::string> mediaRequests() const {
        std::vector<std::string> out;
        // Picks the requests out of the server's log text. A line beginning "GET
        // /media/preview.png" yields "preview.png", as the seven characters of "/media/" are cut
        // off; other methods and paths are skipped.
        std::istringstream lines(process->stderrText());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string method, target;
            words >> method >> target;
            if (method == "GET" && target.starts_with("/media/"))
                out.push_back(target.substr(7));
        }
        return out;
    }
};

PictureServer& pictures() {
    // Created at the first call and never deleted, so one server and one growing request log serve
    // all tests in the process. A test that looks at requests has to note the count at its start.
    static PictureServer* shared = new PictureServer;
    return *shared;
}

struct ContentEvent {
    std::string id;
    int code;
    bool operator==(const ContentEvent&) const = default;
};

// The AR screen as the app builds it, downloading from the picture server.
class PictureWidgets : public ::testing::Test {
  protected:
    PictureWidgets()
        : http(w->mainThreadQueue(), codec), contentServer{pictures().process->baseUrl()} {
        // The services, the folders and the screen size have to be in place before the screen is
        // built and takes its first step.
        w->setService<ArPlatform>(&ar);
        w->setService<HttpClient>(&http);
        w->setService<ContentServer>(&contentServer);
        w->setService<Device>(&device);
        folders.persistentDataPath = data.path();
        w->setService<AppFolders>(&folders);
        w->screen().setSize(540, 960);
        screen = buildModeRaAuto(w.world(), "demo");
        w.step();
        // This manager is a single instance that outlives a test's world, so what an earlier test
        // left open or marked as shown is cleared here.
        Face3DManager::GetInstance().closeAll();
        Face3DManager::GetInstance().isShowingContent = false;
        // Both handlers write into vectors of this fixture. The subscriptions are declared after
        // those vectors and so end before them.
        events =
            KorvelWidget::addEventOnContentEvt.subscribe([this](const std::string& id, int code) {
                contentEvents.push_back({id, code});
            });
        loads = KorvelWidget::finishLoadContentEvent.subscribe(
            [this](const std::string& id, const std::string&) { loaded.push_back(id); });
        viewer = w->find("ImageFullscreenPlayer")->getComponent<ImageFullscreenPlayer>();
    }

    template <class W>
    W& place(const NodeTemplate& tmpl, const std::string& id, const std::string& preview,
             const std::string& full) {
        Node& node = w->instantiate(tmpl, screen.augmentation.get());
        auto& widget = *node.getComponent<W>();
        // The addresses are made before init runs, so a large picture is already on disk when the
        // widget asks for it. The widget is 1 wide and 0.5 deep.
        widget.init(id, pictures().media(preview), 0, 0, 0, 1, 0.5f, 0, 0, true,
                    pictures().media(full));
        return widget;
    }
    ImageContent& image(const std::string& id, const std::string& preview,
                        const std::string& full) {
        return place<ImageContent>(screen.manager->imageWidget, id, preview, full);
    }
    // Steps until the widget reported its full picture or showed its error flag.
    void settle(const KorvelWidget& widget) {
        // Reports are matched by id and never cleared, so an id used twice in a test would count
        // as settled at once. A failed ASSERT here leaves only this helper; the test itself goes
        // on.
        ASSERT_TRUE(w.stepUntilReported([&] {
            return std::count(loaded.begin(), loaded.end(), widget.bddid) > 0 ||
                   widget.errorOccurFlag->activeSelf();
        }));
        w.step(2);
    }
    static Texture* shown(const KorvelWidget& widget) {
        // A plain pointer that owns nothing, null while the material has no texture. It must be
        // asked for again after the widget changes its picture.
        return widget.imagePlane->material()->mainTexture().get();
    }
    // Keeps the order in which the codes were raised, so a test can compare a whole sequence at
    // once.
    std::vector<int> codesOf(const std::string& id) const {
        std::vector<int> out;
        for (const ContentEvent& e : contentEvents)
            if (e.id == id)
                out.push_back(e.code);
        return out;
    }
    void press(const std::string& name) {
        Node* node = w->find(name);
        // A button that is hidden, itself or through a parent, fails the test, since a user could
        // not reach it. The click goes straight to the handler, without touch input.
        ASSERT_TRUE(node && node->activeInHierarchy()) << name << " is not on the screen";
        node->getComponent<Button>()->onClick.invoke();
    }
    Node& imagePlayer() { return *viewer->imagePlayer; }

    TestWorld w;
    PngJpegImageCodec codec;
    CurlHttpClient http;
    ContentServer contentServer;
    SimulatedArPlatform ar;
    FixedDevice device;
    TempDir data;
    AppFolders folders;
    ArScreen screen;
    ImageFullscreenPlayer* viewer = nullptr;
    std::vector<ContentEvent> contentEvents;
    std::vector<std::string> loaded;
    Subscription events;
    Subscription loads;
};

TEST_F(PictureWidgets, AFullPictureUpTo4096PixelsASideReplacesThePreviewALargerOneLeavesIt) {
    const struct {
        const char* full;
        bool replaced;
    } cases[] = {
        {"full_4096.png", true},
        {"wide_4097x100.png", false},
        // Beyond the decoder's own limits too: only measured, never an error.
        {"wide_9000x100.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        // Taken before the widget exists, so anything it creates shows as a difference.
        const std::size_t before = Texture2D::liveCount();
        ImageContent& widget = image(c.full, "preview.png", c.full);
        settle(widget);
        ASSERT_NE(shown(widget), nullptr);
        EXPECT_EQ(shown(widget)->width(), c.replaced ? 4096 : 64);
        // The preview was destroyed when replaced, the large picture never made.
        EXPECT_EQ(Texture2D::liveCount(), before + 1);
        // A picture that is too large still counts as loaded and is reported once, just like one
        // that was shown.
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), c.full), 1);
        EXPECT_FALSE(widget.waiting->activeSelf());
        EXPECT_FALSE(widget.errorOccurFlag->activeSelf());
        EXPECT_TRUE(widget.imagePlane->node().activeInHierarchy());
        w->destroy(widget.node());
        w.step();
        // The widget owns the picture it ended up with, and destroying it brings the count back to
        // where it began.
        EXPECT_EQ(Texture2D::liveCount(), before);
    }
}

TEST_F(PictureWidgets, AFullPictureThatCannotBeReadShowsTheErrorFlagAndIsNotReported) {
    // One picture fails in the download, the other in the decoding; both must end in the same
    // state.
    for (const char* full : {"missing.png", "truncated.png"}) {
        SCOPED_TRACE(full);
        ImageContent& widget = image(full, "preview.png", full);
        settle(widget);
        EXPECT_TRUE(widget.errorOccurFlag->activeSelf());
        // The waiting indicator stays on beside the error flag, unlike after a successful load,
        // where it goes off.
        EXPECT_TRUE(widget.waiting->activeSelf());
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), full), 0);
        ASSERT_NE(shown(widget), nullptr);
        EXPECT_EQ(shown(widget)->width(), 64) << "the preview stays";
    }
}

TEST_F(PictureWidgets, ThePreviewComesFirstThenTheFullPictureEachOnceWithTheIndicatorBetween) {
    // Other tests use the same server log, so only the lines after this point belong to this
    // widget.
    const std::size_t before = pictures().mediaRequests().size();
    ImageContent& widget = image("order", "preview.png", "full_1000x500.png");
    EXPECT_FALSE(widget.waiting->activeSelf());
    EXPECT_FALSE(widget.imagePlane->node().activeSelf()) << "hidden until the preview is there";
    // The indicator comes on between the two pictures, once the preview is there and while the
    // full one is loading.
    ASSERT_TRUE(w.stepUntilReported([&] { return widget.waiting->activeSelf(); }));
    // Squared to the widget's proportions (depth over width 0.5).
    EXPECT_FLOAT_EQ(widget.waiting->transform().localScale().y, 0.2f);
    settle(widget);
    // The server logs a request once it has answered it: its last line may come a little later.
    ASSERT_TRUE(
        w.stepUntilReported([&] { return pictures().mediaRequests().size() >= before + 2; }));
    const auto all = pictures().mediaRequests();
    // The entries past the noted count are this widget's own. Comparing the whole list catches a
    // wrong order, a repeated request and an extra one alike.
    const std::vector<std::string> mine(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(mine, (std::vector<std::string>{"preview.png", "full_1000x500.png"}));
    EXPECT_EQ(shown(widget)->width(), 1000);
}

TEST_F(PictureWidgets, TheViewerOpensOnATapWithTheFittedPictureAndCountsEachOpeningOnce) {
    ImageContent& widget = image("open", "preview.png", "full_1000x500.png");
    settle(widget);
    Node& augmentation = *screen.augmentation;
    EXPECT_FALSE(imagePlayer().activeSelf()) << "closed until a picture is opened";
    // Opened twice, so that anything the first closing leaves behind would show in the second
    // round.
    for (int opening = 0; opening < 2; ++opening) {
        widget.TriggerAction();
        EXPECT_TRUE(imagePlayer().activeInHierarchy());
        // The viewer shows the very texture of the widget, compared by pointer, and not a copy of
        // it.
        EXPECT_EQ(viewer->rawImage->mainTexture(), shown(widget));
        // The picture is 1000 by 500, hence a ratio of 2.
        EXPECT_FLOAT_EQ(viewer->rawImageARF->aspectRatio, 2.0f);
        EXPECT_TRUE(Face3DManager::GetInstance().isShowingContent);
        EXPECT_FALSE(augmentation.activeSelf()) << "the augmentation makes way";
        w.step();
        press("closeAll");
        EXPECT_FALSE(imagePlayer().activeSelf());
        EXPECT_FALSE(Face3DManager::GetInstance().isShowingContent);
        EXPECT_TRUE(augmentation.activeSelf());
        w.step();
    }
    // One opening raises 3 and 21, and its closing raises 4. Two rounds give exactly six entries,
    // so a handler registered twice would be noticed.
    EXPECT_EQ(codesOf("open"), (std::vector<int>{3, 21, 4, 3, 21, 4}));
    // With the screen turned to landscape the middle code is 20 instead of 21, while the codes
    // around it stay the same.
    w->screen().setSize(960, 540);
    w.step();
    widget.TriggerAction();
    press("closeAll");
    EXPECT_EQ(codesOf("open"), (std::vector<int>{3, 21, 4, 3, 21, 4, 3, 20, 4}));
}

TEST_F(PictureWidgets, WithoutAViewerATapRaisesNothingButMarksTheContentShown) {
    // Copied first, because the manager that holds the template is destroyed on the next line.
    const NodeTemplate imageTemplate = screen.manager->imageWidget;
    w->destroy(*w->find("ContentManager"));
    w->destroy(viewer->node());
    w.step();
    // The test means something only if nobody listens to the request any more, so this is asserted
    // before the tap.
    ASSERT_TRUE(ImageContent::showImageFullscreenRequestEvt.empty());
    Node& node = w->instantiate(imageTemplate);
    auto& widget = *node.getComponent<ImageContent>();
    // The widget never goes through init here, so it loads nothing and needs its id set by hand
    // for the event check.
    widget.bddid = "alone";
    widget.TriggerAction();
    EXPECT_TRUE(codesOf("alone").empty());
    // The mark is set by the widget's tap itself and does not depend on a viewer answering. The
    // next fixture clears it again.
    EXPECT_TRUE(Face3DManager::GetInstance().isShowingContent);
}

TEST_F(PictureWidgets, AWidgetDestroyedWhileItsPictureIsOpenIsNotCalledAtTheClose) {
    ImageContent& widget = image("gone", "preview.png", "full_1000x500.png");
    settle(widget);
    widget.TriggerAction();
    // The viewer is still open and will report its closing, but the widget that asked for it no
    // longer exists.
    w->destroy(widget.node());
    w.step();
    press("closeAll");
    // The codes of the opening are there, but no 4 follows, as the widget that would raise it is
    // gone.
    EXPECT_EQ(codesOf("gone"), (std::vector<int>{3, 21}));
    EXPECT_EQ(ImageFullscreenPlayer::hideImageFullscreenRequestEvt.subscriberCount(), 1u)
        << "only the AR controller still listens";
}

// The preview decides which texture is at stake: a real file gives the widget a picture of its
// own, while a missing one leaves it on the shared blank.
struct ReleaseOrder {
    bool viewerFirst;
    const char* preview;
};

class PictureRelease : public PictureWidgets, public ::testing::WithParamInterface<ReleaseOrder> {};

TEST_P(PictureRelease, ViewerAndWidgetGoingInEitherOrderReleaseThePictureOnceAndKeepTheBlank) {
    const ReleaseOrder order = GetParam();
    // The full picture is missing in each case, so the widget keeps whatever the preview stage
    // left it with.
    ImageContent& widget = image("pair", order.preview, "missing.png");
    settle(widget);
    // These shared pointers keep the objects readable after both nodes are gone. Whether a texture
    // was released is therefore asked through alive(), not through the pointer.
    const std::shared_ptr<Texture2D> blank = widget.noImageTexture;
    EXPECT_EQ(blank->name, "blank");
    const std::shared_ptr<Texture> picture = widget.imagePlane->material()->mainTexture();
    ASSERT_TRUE(picture);
    const bool isBlank = picture == blank;
    // Guards the setup: the blank stands in exactly when the preview cannot be loaded.
    EXPECT_EQ(isBlank, std::string(order.preview) == "missing.png");
    widget.TriggerAction();
    ASSERT_EQ(viewer->rawImage->mainTexture(), picture.get());
    const std::size_t before = Texture2D::liveCount();
    // Both references are taken before anything is destroyed, since afterwards the first node can
    // no longer be asked for.
    Node& first = order.viewerFirst ? viewer->node() : widget.node();
    Node& second = order.viewerFirst ? widget.node() : viewer->node();
    w->destroy(first);
    w.step();
    // The first of the two to go already releases a downloaded picture, whichever it is; the blank
    // must survive.
    EXPECT_EQ(picture->alive(), isBlank);
    w->destroy(second);
    w.step();
    // A downloaded picture lowers the count by exactly one over both removals, and the blank by
    // none. A second release by the later node would upset this.
    EXPECT_EQ(Texture2D::liveCount(), before - (isBlank ? 0 : 1));
    EXPECT_EQ(picture->alive(), isBlank);
    EXPECT_TRUE(blank->alive());
}

// Four combinations: each order of removal, once with a downloaded picture and once with the
// blank.
INSTANTIATE_TEST_SUITE_P(Orders, PictureRelease,
                         ::testing::Values(ReleaseOrder{true, "preview.png"},
                                           ReleaseOrder{false, "preview.png"},
                                           ReleaseOrder{true, "missing.png"},
                                           ReleaseOrder{false, "missing.png"}));

// The marker picture, faded in and out by the controller's requests.
class MarkerPicture : public PictureWidgets {
  protected:
    MarkerContent& marker() {
        MarkerContent& widget = place<MarkerContent>(screen.manager->markerWidget, "marker",
                                                     "preview.png", "full_1000x500.png");
        settle(widget);
        return widget;
    }
    static float alpha(const MarkerContent& widget) {
        // Reads the colour property that the fade changes; the drawn colour is compared with it
        // separately.
        return widget.imagePlane->material()->getColor("_BaseColor").a;
    }
};

TEST_F(MarkerPicture, TheFullPictureComesInvisibleAndEachFadeTakesHalfASecond) {
    MarkerContent& widget = marker();
    EXPECT_EQ(shown(widget)->width(), 1000);
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "marker"), 1);
    EXPECT_TRUE(widget.imagePlane->node().activeSelf());
    EXPECT_FALSE(widget.imagePlane->enabled()) << "invisible until shown";

    // OutQuad at half its time is 1 minus 0.5 squared, so 0.75. Fading in, alpha is 0.75 after a
    // quarter of a second; fading out, it is 0.25 at the same point.
    const float quarter = ease(Ease::OutQuad, 0.5f);
    // The lambdas capture nothing, which lets them convert to the plain function pointer in the
    // table. The hide case must come second, because it starts from the alpha of 1 that the show
    // case leaves.
    const struct {
        EmptyActionRaise raise;
        float at0, at25, at50;
        bool visibleAfter;
    } fades[] = {
        {[] { ContentManager2::showMarkerRequestEvt.raise(); }, 0.0f, quarter, 1.0f, true},
        {[] { ContentManager2::hideMarkerRequestEvt.raise(); }, 1.0f, 1.0f - quarter, 0.0f, false},
    };
    for (const auto& fade : fades) {
        fade.raise();
        EXPECT_FLOAT_EQ(alpha(widget), fade.at0);
        // The renderer is on from the first moment of either fade, even when alpha is still 0.
        EXPECT_TRUE(widget.imagePlane->enabled());
        w.stepFor(0.25);
        EXPECT_NEAR(alpha(widget), fade.at25, 0.03f);
        EXPECT_NEAR(widget.imagePlane->material()->color().a, fade.at25, 0.03f)
            << "the drawn colour follows";
        // Together with the quarter second above this makes 0.51, just past the end of the fade.
        w.stepFor(0.26);
        EXPECT_FLOAT_EQ(alpha(widget), fade.at50);
        EXPECT_EQ(widget.imagePlane->enabled(), fade.visibleAfter);
    }
    // A tap does nothing.
    widget.TriggerAction();
    EXPECT_TRUE(codesOf("marker").empty());
}

TEST_F(MarkerPicture, TheOverlayArrivalsShowAndHideIt) {
    MarkerContent& widget = marker();
    // The arrival of the 2D overlay acts like a show request and that of the 3D overlay like a
    // hide request. Each wait of 0.6 seconds outlasts the half-second fade.
    AnimationsManager::animation2DFinished.raise();
    EXPECT_TRUE(widget.imagePlane->enabled());
    w.stepFor(0.6);
    EXPECT_FLOAT_EQ(alpha(widget), 1.0f);
    AnimationsManager::animation3DFinished.raise();
    w.stepFor(0.6);
    EXPECT_FLOAT_EQ(alpha(widget), 0.0f);
    EXPECT_FALSE(widget.imagePlane->enabled());
}

TEST_F(MarkerPicture, ItsOwnInitPutsItJustBelowTheMarkerAndADestroyedOneHearsNothing) {
    Node& node = w->instantiate(screen.manager->markerWidget, screen.augmentation.get());
    auto& widget = *node.getComponent<MarkerContent>();
    // Called directly and not through place(), because this overload takes no elevation and the
    // widget sets its own. The negative height puts the picture under the marker plane.
    widget.init("marker", pictures().media("preview.png"), 0.5f, -0.25f, 0, 1, 0.5f, 0, true,
                pictures().media("full_1000x500.png"));
    EXPECT_FLOAT_EQ(widget.elevation, -0.05f);
    EXPECT_FLOAT_EQ(node.transform().localPosition().y, -0.025f);
    settle(widget);
    // Other widgets of the screen may listen as well, so the test looks for one listener fewer and
    // not for none.
    const std::size_t listeners = ContentManager2::showMarkerRequestEvt.subscriberCount();
    w->destroy(node);
    w.step();
    EXPECT_EQ(ContentManager2::showMarkerRequestEvt.subscriberCount(), listeners - 1);
    EXPECT_EQ(ContentManager2::hideMarkerRequestEvt.subscriberCount(), listeners - 1);
    // Raised once more with the widget gone, to show that no handler is left that would reach into
    // it.
    ContentManager2::showMarkerRequestEvt.raise();
    w.step();
}

// The viewer's zoom and drag on a picture of the given size.
class ViewerZoom : public PictureWidgets {
  protected:
    ZoomAndDragUI& open(int width, int height) {
        // The fixture shares ownership of the picture until the next call, so it stays valid while
        // the viewer shows it.
        picture = std::make_shared<Texture2D>(width, height);
        // What a picture widget's request does: the screen makes way, the viewer opens.
        screen.manager->ShowImageFullscreen(picture);
        viewer->ShowFullscreen(picture);
        w.step();
        return *viewer->zoomAndDrag;
    }
    // The transform that zoom and drag act on, which is the parent of the picture and not the
    // picture itself.
    Transform& content() { return viewer->zoomAndDrag->targetParent->node().transform(); }
    // Two fingers `from` pixels apart around `centre`, moving to `to` apart over `frames`.
    void pinch(Vector2 centre, float from, float to, int frames) {
        Input& input = w->input();
        // Both fingers go down and one step passes before they move, so the gesture starts from a
        // known spacing.
        input.touchDown(1, centre - Vector2{from / 2, 0});
        input.touchDown(2, centre + Vector2{from / 2, 0});
        w.step();
        for (int i = 1; i <= frames; ++i) {
            // The spacing changes evenly and ends exactly on `to`: from 100 to 40 over 20 frames
            // it shrinks by 3 pixels a frame. The fingers stay down afterwards, so a test can look
            // at the state during the gesture; lift() ends it.
            const float spread = from + (to - from) * static_cast<float>(i) / frames;
            input.touchMove(1, centre - Vector2{spread / 2, 0});
            input.touchMove(2, centre + Vector2{spread / 2, 0});
            w.step();
        }
    }
    void lift(Vector2 centre) {
        w->input().touchUp(1, centre);
        w->input().touchUp(2, centre);
        w.step(2);
    }
    std::shared_ptr<Texture2D> picture;
};

TEST_F(ViewerZoom, PinchesStopExactlyAtTheLimitsAndKeepThePinchPointWhileGrowing) {
    ZoomAndDragUI& zoom = open(500, 1000);
    const Vector2 centre{270, 480};
    // The picture starts at scale 1 and the fingers close, which would make it smaller. The
    // comparison is exact, because the limit has to be met and not merely approached.
    pinch(centre, 100, 40, 20);
    EXPECT_EQ(content().localScale().x, 1.0f);
    EXPECT_EQ(zoom.currentZoom, 1.0f);
    lift(centre);

    // A small spread: the point under the pinch, half the finger spacing beyond the first
    // finger, stays under it.
    const Vector2 start = centre + Vector2{-30, 40} + Vector2{-100, 0};
    const Vector3 before = content().position();
    const float scaleBefore = content().localScale().x;
    pinch(centre + Vector2{-30, 40}, 100, 130, 3);
    const float scaleAfter = content().localScale().x;
    // The scale has to have grown without reaching the maximum; at a limit the fixed point would
    // not be tested properly.
    ASSERT_GT(scaleAfter, scaleBefore);
    ASSERT_LT(scaleAfter, zoom.maxZoom);
    const Vector3 after = content().position();
    // Expresses the fixed point in the content's own units and maps it back with the new scale. If
    // the content stood at x 270 with scale 1, the point would be -130, and at scale 1.2 the
    // content would have to move to 296 to keep it at 140.
    const float local = (start.x - before.x) / scaleBefore;
    EXPECT_NEAR(after.x + local * scaleAfter, start.x, 0.5f);
    const float localY = (start.y - before.y) / scaleBefore;
    EXPECT_NEAR(after.y + localY * scaleAfter, start.y, 0.5f);
    EXPECT_TRUE(w.log().contains("GET CURRENT ZOOM"));
    EXPECT_FALSE(viewer->zoomAndDrag->scrollRect->enabled()) << "no drag while pinching";

    // The spacing grows tenfold, far beyond the limit, and the scale must stop at exactly 2.
    pinch(centre, 50, 500, 30);
    EXPECT_EQ(content().localScale().x, 2.0f);
    EXPECT_EQ(zoom.currentZoom, 2.0f);
    lift(centre);
    EXPECT_TRUE(viewer->zoomAndDrag->scrollRect->enabled());

    // The button puts back both the scale and the position, not the zoom value alone.
    press("Reset");
    EXPECT_EQ(content().localScale().x, 1.0f);
    EXPECT_EQ(zoom.currentZoom, 1.0f);
    EXPECT_EQ(content().localPosition().x, 0.0f);
}

TEST_F(ViewerZoom, TheContentIsKeptInsideTheViewportInEachLayout) {
    const struct {
        const char* name;
        int screenW, screenH, pictureW, pictureH;
        float scale;
        Vector2 from, kept;
    } cases[] = {
        {"portrait picture on landscape, narrower than the screen",
         960,
         540,
         500,
         1000,
         1,
         {100, 100},
         {0, 0}},
        {"portrait picture on landscape, wider than the screen",
         960,
         540,
         500,
         1000,
         4,
         {500, -2000},
         {120, -1620}},
        {"landscape picture on portrait at scale 1", 540, 960, 1000, 500, 1, {50, 50}, {0, 0}},
        {"landscape picture on portrait, lower than the screen",
         540,
         960,
         1000,
         500,
         2,
         {700, 300},
         {540, 0}},
        {"portrait picture on portrait, higher than the screen",
         540,
         960,
         500,
         1000,
         1.5f,
         {400, -900},
         {270, -660}},
        {"landscape picture on landscape, higher than the screen",
         960,
         540,
         1000,
         500,
         2,
         {1000, 500},
         {960, 420}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->screen().setSize(c.screenW, c.screenH);
        w.step();
        ZoomAndDragUI& zoom = open(c.pictureW, c.pictureH);
        const Vector2 viewport = zoom.container->size();
        // The viewport has two units for each screen pixel, and the expected positions of the
        // table are in these units.
        ASSERT_EQ(viewport.x, c.screenW * 2.0f);
        ASSERT_EQ(viewport.y, c.screenH * 2.0f);
        content().setLocalScale({c.scale, c.scale, c.scale});
        // The start lies outside the allowed range wherever there is something to limit, and the
        // depth of 5 checks that z is set back to 0.
        content().setLocalPosition({c.from.x, c.from.y, 5});
        // Called directly and read back without a step, so the result comes from this method
        // alone.
        zoom.UpdateBoundingBox();
        const Vector3 kept = content().localPosition();
        EXPECT_NEAR(kept.x, c.kept.x, 1e-3f);
        EXPECT_NEAR(kept.y, c.kept.y, 1e-3f);
        EXPECT_EQ(kept.z, 0.0f);
        // Closes the viewer so that the next case opens it afresh with its own screen size and
        // picture.
        press("closeAll");
    }
}

}  // namespace
}  // namespace korvel::testing
