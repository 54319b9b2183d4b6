/*
 * Checks the card widget without a running OCR engine: how an address is picked out of text, how
 * the OCR picture is sized and scaled, where a scan attempt stops, how the card picture fades, and
 * that repeated attempts do not pile up pictures. Most tests place a card, hand the camera a
 * frame, advance the world by about a second and judge the attempt by the log lines and the
 * textures it left. Cards are destroyed between cases so that one scan runs at a time.
 */
#include <gtest/gtest.h>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture2d.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "ocr/card_address.h"
#include "screens/namecard_scene.h"

namespace korvel::testing {
namespace {

TEST(CardAddressTest, TheLastWordWithAnAtSignAndNoUrlCharacterIsTheAddress) {
    // The later of two addresses wins, and nothing is required after the at sign, as "x@" shows.
    // Words holding a colon, slash, question mark, hash, ampersand or percent sign are passed
    // over, which lets an earlier plain address win. Carriage returns and line feeds separate
    // words just as spaces do.
    const std::pair<const char*, const char*> cases[] = {
        {"Elodie Dupre elodie@korvel.fr ", "elodie@korvel.fr"},
        {"a@one.fr b@two.fr ", "b@two.fr"},
        {"contact x@ ", "x@"},
        {"a@one.fr http://b@two.fr/x ", "a@one.fr"},
        {"a@one.fr b@two.fr?x c#@d e&@f g%@h ", "a@one.fr"},
        {"first\r\nsecond@x.fr\rthird", "second@x.fr"},
        {"line@one.fr\nline two ", "line@one.fr"},
        {"no address here ", ""},
        {"", ""},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(cardAddress(text), address) << text;
}

class NamecardWidgetTest : public ::testing::Test {
  protected:
    NamecardScene scene;
};

TEST_F(NamecardWidgetTest, TheOcrPictureGetsTwelveHundredPixelsOnTheLongerSide) {
    struct Case {
        Vector2 size;
        int width;
        int height;
    };
    // The longer side gets 1200 and the other follows in proportion: 1200 times 55/85 is 776.47,
    // cut to 776. A card taller than wide gets its 1200 in height.
    const Case cases[] = {
        {{1.0f, 55.0f / 85.0f}, 1200, 776}, {{1.0f, 0.5f}, 1200, 600}, {{0.5f, 1.0f}, 600, 1200}};
    for (const Case& c : cases) {
        NamecardContent& card = scene.placeCard(c.size);
        EXPECT_EQ(card.ocrWidth(), c.width);
        EXPECT_EQ(card.ocrHeight(), c.height);
        scene.w->destroy(card.node());
        scene.w.step();
    }
    const Texture2D source(40, 20);
    // The target size is taken as given, without keeping the source's two to one proportions; a
    // zero side yields no texture.
    const auto resized = NamecardContent::Resize(source, 1200, 776);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width(), 1200);
    EXPECT_EQ(resized->height(), 776);
    EXPECT_FALSE(NamecardContent::Resize(source, 0, 776));
}

TEST_F(NamecardWidgetTest, ResizeIsBilinearAndLeavesNoRenderTarget) {
    Texture2D source(2, 1);
    source.setPixel(0, 0, Color::black());
    source.setPixel(1, 0, Color::white());
    // Counted before the call, so a render target that Resize creates and keeps would show as a
    // difference.
    const std::size_t targets = RenderTexture::liveCount();
    const auto resized = NamecardContent::Resize(source, 4, 1);
    EXPECT_EQ(RenderTexture::liveCount(), targets);
    ASSERT_TRUE(resized);
    // Pixel centres at a quarter and three quarters of a source pixel blend both sides.
    const float left = resized->getPixel(0, 0).r;
    // The second output pixel has its centre at 0.75 source pixels, between the source centres at
    // 0.5 and 1.5, so plain interpolation makes it a quarter white. Nearest sampling would give
    // pure black or white, which the two bounds exclude.
    const float inner = resized->getPixel(1, 0).r;
    const float outer = resized->getPixel(3, 0).r;
    EXPECT_LT(left, inner);
    EXPECT_GT(inner, 0.1f);
    EXPECT_LT(inner, 0.9f);
    EXPECT_GT(outer, inner);
}

TEST_F(NamecardWidgetTest, AnAttemptStopsWhereTheCameraPictureCannotBeHad) {
    struct Case {
        const char* name;
        bool registered;
        bool access;
        std::optional<CameraPixelFormat> format;
        const char* logged;
    };
    // The cases follow the attempt inwards: a missing registration, a refused access, no frame at
    // all, and a frame in a format that cannot be converted. An empty format stands for no frame,
    // and a null text for a stop without a message to look for.
    const Case cases[] = {
        {"format not registered", false, true, CameraPixelFormat::RGB888, "imageFormatRegistered"},
        {"no access to camera pictures", true, false, CameraPixelFormat::RGB888,
         "access camera image"},
        {"no picture", true, true, std::nullopt, nullptr},
        {"other format", true, true, CameraPixelFormat::RGBA8888, "not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamecardContent& card = scene.placeCard();
        card.mFormatRegistered = c.registered;
        card.mAccessCameraImage = c.access;
        // The frame outlives the card of the previous case, so it is taken away before the case
        // decides whether to supply one.
        scene.ar.frame.reset();
        if (c.format) {
            scene.ar.frame = scene.blankFrame();
            scene.ar.frame->format = *c.format;
        }
        scene.w.log().clear();
        // Attempts come a second apart. After 1.05 seconds there has been exactly one, and the
        // further second below brings the total to 2.05 and the count to two.
        scene.w.stepFor(1.05);
        EXPECT_EQ(scene.attempts(), 1u);
        if (c.logged) {
            EXPECT_TRUE(scene.w.log().contains(c.logged)) << scene.w.log().text();
        }
        // Only the unsupported format gets far enough to have its format logged; the other cases
        // stop before that line.
        const bool converted = scene.w.log().contains("Image Format: ");
        EXPECT_EQ(converted, std::string(c.name) == "other format");
        EXPECT_FALSE(scene.w.log().contains("imgMatOUT.width"));
        EXPECT_FALSE(card.texture);
        // Scanning goes on a second later.
        scene.w.stepFor(1.0);
        EXPECT_EQ(scene.attempts(), 2u);
        scene.w->destroy(card.node());
        scene.w.step();
    }
}

TEST_F(NamecardWidgetTest, TheCardPictureStaysHiddenUntilAskedAndFadesInAndOut) {
    NamecardContent& card = scene.placeCard();
    // Both pictures of the card are asked for (and missing on this server).
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return scene.server.requestCount() >= 2; }));
    ASSERT_TRUE(scene.w.stepUntilReported([&] { return card.errorOccurFlag->activeSelf(); }));
    Renderer& plane = *card.imagePlane;
    // The card is hidden by switching off its renderer while its node stays active.
    EXPECT_TRUE(plane.node().activeInHierarchy());
    EXPECT_FALSE(plane.enabled());

    // The request switches the renderer on at once but starts at alpha 0, so nothing flashes up
    // before the fade.
    ContentManager2::showMarkerRequestEvt.raise();
    EXPECT_TRUE(plane.enabled());
    EXPECT_FLOAT_EQ(plane.material()->getColor("_BaseColor").a, 0.0f);
    // The fade takes half a second. The check at 0.25 seconds uses wide bounds, so it does not
    // depend on the easing curve; the next step reaches 0.55 and must find the end value.
    scene.w.stepFor(0.25);
    const float halfway = plane.material()->getColor("_BaseColor").a;
    EXPECT_GT(halfway, 0.2f);
    EXPECT_LT(halfway, 0.8f);
    scene.w.stepFor(0.3);
    EXPECT_FLOAT_EQ(plane.material()->getColor("_BaseColor").a, 1.0f);

    ContentManager2::hideMarkerRequestEvt.raise();
    EXPECT_FLOAT_EQ(plane.material()->getColor("_BaseColor").a, 1.0f);
    scene.w.stepFor(0.25);
    // The renderer has to stay on while the picture fades out, and goes off only when alpha has
    // reached 0.
    EXPECT_TRUE(plane.enabled());
    scene.w.stepFor(0.3);
    EXPECT_FLOAT_EQ(plane.material()->getColor("_BaseColor").a, 0.0f);
    EXPECT_FALSE(plane.enabled());

    // A destroyed card no longer listens.
    scene.w->destroy(card.node());
    scene.w.step();
    ContentManager2::showMarkerRequestEvt.raise();
    scene.w.stepFor(0.6);
}

TEST_F(NamecardWidgetTest, BadPicturesAndCornersEndTheAttemptWithAClearLog) {
    struct Case {
        const char* name;
        std::function<void(NamecardScene&, NamecardContent&)> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"stride shorter than a row",
         [](NamecardScene& s, NamecardContent&) {
             s.ar.frame = s.blankFrame();
             // A row of 128 RGB pixels needs 384 bytes, so a stride of 10 cannot be right.
             s.ar.frame->stride = 10;
         },
         "inconsistent"},
        {"fewer bytes than rows",
         [](NamecardScene& s, NamecardContent&) {
             s.ar.frame = s.blankFrame();
             // The frame claims 72 rows of 384 bytes, 27648 in all, and now holds 100.
             s.ar.frame->pixels.resize(100);
         },
         "inconsistent"},
        {"corner behind the camera",
         [](NamecardScene& s, NamecardContent& card) {
             s.ar.frame = s.blankFrame();
             Camera& camera = *Camera::main(s.w.world());
             // Five units against the viewing direction puts this corner behind the camera, where
             // it has no valid place on the screen.
             card.topLeft->transform().setPosition(camera.transform().position() -
                                                   camera.transform().forward() * 5.0f);
         },
         "behind the camera"},
        {"corners together",
         [](NamecardScene& s, NamecardContent& card) {
             s.ar.frame = s.blankFrame();
             card.topRight->transform().setPosition(card.topLeft->transform().position());
         },
         "corners fall together"},
        {"no side", [](NamecardScene& s, NamecardContent&) { s.ar.frame = s.blankFrame(); },
         "has no OCR picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a depth of 0.0001 the shorter side of the OCR picture would be 0.12 pixels, which
        // leaves 0. The other cases need a card of ordinary size to reach their own fault.
        NamecardContent& card = scene.placeCard(
            std::string(c.name) == "no side" ? Vector2{1.0f, 0.0001f} : Vector2{1.0f, 0.6f});
        scene.w.step();
        c.arrange(scene, card);
        scene.w.log().clear();
        scene.w.stepFor(1.05);
        EXPECT_EQ(scene.attempts(), 1u);
        EXPECT_TRUE(scene.w.log().contains(log::Level::Warning, c.logged)) << scene.w.log().text();
        // The cut-out must not exist after a failed attempt, so nothing stale can reach the
        // reading.
        EXPECT_FALSE(card.texture2);
        scene.w->destroy(card.node());
        scene.w.step();
    }
}

// A card whose corners lie in front of the camera but off the screen is cut out of what the
// picture does not hold: black, and the attempt goes on to the engine.
TEST_F(NamecardWidgetTest, CornersOffTheScreenGiveABlackCutOut) {
    NamecardContent& card = scene.placeCard({1.0f, 0.6f});
    scene.w.step();
    scene.ar.frame = scene.blankFrame();
    const Camera& camera = *Camera::main(scene.w.world());
    // All four corners move by the same offset along the camera's right, so the card keeps its
    // shape and its distance in front.
    const Vector3 aside = camera.transform().right() * 500.0f;
    for (const Ref<Node>* corner :
         {&card.topLeft, &card.topRight, &card.bottomLeft, &card.bottomRight})
        (*corner)->transform().setPosition((*corner)->transform().position() + aside);
    // Confirms the setup: each corner lies beyond the 540 pixel wide screen, with a positive
    // depth.
    for (const auto& corner : scene.cornersOnScreen(card)) {
        EXPECT_GT(corner.x, 540.0f);
        EXPECT_GT(corner.z, 0.0f);
    }
    scene.w.log().clear();
    scene.w.stepFor(1.05);
    EXPECT_EQ(scene.attempts(), 1u);
    EXPECT_TRUE(scene.w.log().contains("proj_TopLeft : ")) << scene.w.log().text();
    EXPECT_TRUE(scene.w.log().contains("OCR DEBUG 3"));
    ASSERT_TRUE(card.texture2);
    const Color middle =
        card.texture2->getPixel(card.texture2->width() / 2, card.texture2->height() / 2);
    // The frame is filled with 200 in each byte, so opaque black cannot have come from its pixels.
    EXPECT_EQ(middle, Color(0, 0, 0, 1));
    EXPECT_TRUE(card.scanning());
}

TEST_F(NamecardWidgetTest, ManyAttemptsKeepTheNumberOfPicturesConstant) {
    // A small card keeps each attempt quick; every picture of an attempt is made all the same.
    NamecardContent& card = scene.placeCard({0.05f, 0.03f});
    scene.w.step();
    scene.ar.frame = scene.blankFrame(64, 36);
    // The first attempt creates the pictures the card goes on using; the counts taken after it are
    // what later attempts must not exceed.
    scene.w.stepFor(1.05);
    ASSERT_TRUE(card.texture2) << scene.w.log().text();
    const std::size_t textures = Texture2D::liveCount();
    const std::size_t targets = RenderTexture::liveCount();
    // Frames are 64 by 36 from each full hundred and 80 by 40 from each fifty, with 7 bytes of
    // padding at 50, 250 and 450 only. The last change, at 550, leaves 80 columns for the check
    // below.
    for (int i = 0; i < 600; ++i) {
        // The frame changes size and stride now and then.
        if (i % 100 == 50)
            scene.ar.frame = scene.blankFrame(80, 40, i % 200 == 50 ? 7 : 0);
        if (i % 100 == 0)
            scene.ar.frame = scene.blankFrame(64, 36);
        scene.w.stepFor(1.0);
    }
    // One attempt before the loop and one for each of its 600 seconds.
    EXPECT_GE(scene.attempts(), 601u);
    EXPECT_EQ(Texture2D::liveCount(), textures);
    EXPECT_EQ(RenderTexture::liveCount(), targets);
    // The matrix follows the last size.
    EXPECT_EQ(card.imgMat.cols, 80);
    EXPECT_TRUE(card.imgMatOUT.empty());
    EXPECT_EQ(scene.manager().debugNameCard->texture, card.texture);
    EXPECT_TRUE(scene.manager().debugNameCard->node().activeSelf());
    EXPECT_TRUE(scene.manager().debugNameCard2->node().activeSelf());

    // Destroyed mid-scan, the card takes its pictures with it.
    scene.w->destroy(card.node());
    scene.w.step();
    // The debug views showed the card's own texture, so they must let go of it and hide when the
    // card is destroyed.
    EXPECT_LT(Texture2D::liveCount(), textures);
    EXPECT_FALSE(scene.manager().debugNameCard->mainTexture());
    EXPECT_FALSE(scene.manager().debugNameCard->node().activeSelf());
    EXPECT_FALSE(scene.manager().debugNameCard2->node().activeSelf());
}

}  // namespace
}  // namespace korvel::testing
