/*
 * Reads a drawn business card from simulated camera pictures and checks what follows the reading:
 * one request for the holder's content, its placement or refusal, and the end of scanning. The
 * fixture's readCard waits for the OCR engine, recognises the marker, installs a picture source
 * that follows the card widget, and steps until the scan ends. The tests then vary the camera
 * pose, the server's answer and the moment the marker is closed. Camera, server log and world log
 * are shared state, so the order of these steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ar/cloud_trackable_event_handler.h"
#include "ar/content_manager2.h"
#include "ar/marker_json.h"
#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/ui/label.h"
#include "ocr/tesseract_driver.h"
#include "screens/namecard_scene.h"
#include "widgets/content_widgets.h"

namespace korvel::testing {
namespace {

// The picture has the proportions of the 85 by 55 marker, so the text is not stretched when it is
// drawn between the card's corners.
constexpr int kCardWidth = 850;
constexpr int kCardHeight = 550;
const std::string kAddress = "elodie.dupre@example.com";
const std::string kCardTarget = "/index.php?/WSC/get_content/card-1/demo/device-42/";

// The camera `distance` units from the marker's centre, turned `tilt` degrees from straight
// above towards the marker's bottom edge, and moved `shift` units along that edge's direction.
Pose cameraPose(float distance, float tilt, float shift) {
    // At distance 55 and tilt 30 the camera stands at height 47.6 and 27.5 along z, pitched 60
    // degrees. With no tilt it is straight above, with the rotation the scene starts with.
    const float t = tilt * Mathf::Deg2Rad;
    return Pose{{0.0f, distance * std::cos(t), distance * std::sin(t) + shift},
                Quaternion::Euler(90.0f - tilt, 180.0f, 0.0f)};
}

// A business card read through the whole chain: the camera picture made from where the main
// camera shows the card, the real OCR engine, the content server on loopback.
class NamecardReadingTest : public ::testing::Test {
  protected:
    NamecardReadingTest() : scene(true) {
        scene.server.setResponse(
            "GET", kCardTarget,
            CannedResponse(200, markerJson({}, 85, 55, "vcard"), "application/json"));
        card = cardPicture(kCardWidth, kCardHeight,
                           {{"Elodie Dupre", 150}, {"Directrice", 260}, {kAddress, 400}}, 52);
        findMarker = ContentManager2::findMarker.subscribe(
            [this](const std::string&, const std::string&) { ++found; });
    }

    // Opens the card marker seen from `pose` until its address is read; returns the card.
    NamecardContent* readCard(const Pose& pose, Vector2* centre,
                              const std::function<void()>& onPlaced = {}) {
        scene.w.stepFor(TesseractDriver::kStartDelaySeconds);
        EXPECT_TRUE(scene.w.stepUntilReported([&] {
            return scene.manager()._tesseractDriver->isReady();
        })) << scene.w.log().text();
        scene.ar.setPose(pose);
        scene.ar.recognise("card-1", "Carte de visite");
        NamecardContent* widget = nullptr;
        EXPECT_TRUE(scene.w.stepUntilReported([&] {
            widget = scene.screen.augmentation->getComponentInChildren<NamecardContent>();
            return widget != nullptr;
        }));
        // The ASSERT macros of GoogleTest need a void function, so a missing widget is handed back
        // as null for the caller to assert on.
        if (!widget)
            return nullptr;
        // Runs after the marker's own content has arrived and before there is a picture to read,
        // so a change made here touches only the holder's request.
        if (onPlaced)
            onPlaced();
        // Each picture is drawn from where the corners are at that moment, so it stays true to the
        // pose. Corners 0 and 3 are top left and bottom right, and their midpoint is the centre:
        // (100, 700) and (440, 480) give (270, 590).
        scene.ar.render = [this, widget, centre] {
            const auto corners = scene.cornersOnScreen(*widget);
            *centre = {(corners[0].x + corners[3].x) * 0.5f, (corners[0].y + corners[3].y) * 0.5f};
            return std::optional<CameraImage>(
                cameraFrameWithCard(card, kCardWidth, kCardHeight, corners, {540, 960}, 1280, 720));
        };
        EXPECT_TRUE(scene.w.stepUntil([&] { return !widget->scanning(); }, 30 * 8))
            << scene.w.log().text();
        return widget;
    }

    std::size_t holderRequests() {
        std::size_t n = 0;
        // The whole target is compared, so the first request for the marker, which lacks the
        // address, is not counted.
        for (const auto& request : scene.server.requests())
            n += request.target == kCardTarget + kAddress ? 1 : 0;
        return n;
    }

    NamecardScene scene;
    std::vector<std::uint8_t> card;
    int found = 0;
    Subscription findMarker;
};

TEST_F(NamecardReadingTest, TheAddressIsReadWhereverTheCardLiesAndItsContentPlacedOnce) {
    struct Case {
        const char* name;
        Pose pose;
        float minCentreY;
        float maxCentreY;
        CannedResponse answer;
    };
    // Heights are pixels from the bottom of a 960 pixel screen: the centred card lies within 100
    // of the middle at 480, and the shifted one above 640, where the upper third begins.
    const Case cases[] = {
        {"centred, content found", cameraPose(55, 0, 0), 380, 580,
         CannedResponse(200, markerJson({imageLayer("img-1")}), "application/json")},
        {"upper third, not found", cameraPose(55, 0, 18), 640, 960,
         CannedResponse(404, "<html>Not Found</html>", "text/html")},
        {"tilted thirty degrees, empty answer", cameraPose(55, 30, 0), 0, 960,
         CannedResponse(200, "", "application/json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamecardScene& s = scene;
        s.server.setResponse("GET", kCardTarget + kAddress, c.answer);
        // The server's request list runs on through the cases, so each case looks for one more
        // than it found at its start.
        const std::size_t before = holderRequests();
        Vector2 centre;
        NamecardContent* widget = readCard(c.pose, &centre);
        ASSERT_TRUE(widget);
        EXPECT_GE(centre.y, c.minCentreY);
        EXPECT_LE(centre.y, c.maxCentreY);
        EXPECT_TRUE(s.w.log().contains("email =" + kAddress)) << s.w.log().text();
        ASSERT_TRUE(s.w.stepUntilReported([&] { return holderRequests() == before + 1; }));
        // The server saw the request before its answer reaches the main thread: wait until the
        // answer is placed or refused.
        const auto placedContent = [&] {
            return s.screen.augmentation->getComponentInChildren<ImageContent>() != nullptr;
        };
        ASSERT_TRUE(s.w.stepUntilReported([&] {
            return placedContent() ||
                   s.w.log().contains(log::Level::Error, "Content of the card holder");
        })) << s.w.log().text();
        // A scan still running would try again within these three seconds, and a repeated reading
        // would send a second request.
        const std::size_t attempts = s.attempts();
        s.w.stepFor(3.0);
        EXPECT_EQ(s.attempts(), attempts);
        EXPECT_EQ(holderRequests(), before + 1);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(s.screen.augmentation->getComponentInChildren<MarkerContent>(), nullptr);
        // Only the first case has both status 200 and a body; the 404 and the empty 200 must end
        // without an image.
        EXPECT_EQ(placedContent(), c.answer.status == 200 && !c.answer.body.empty());
        // The debug text goes two seconds after the address.
        EXPECT_FALSE(s.manager().debugOCRText->node().activeSelf());
        EXPECT_FALSE(widget->animScanLine->activeSelf());
        // The next case recognises the same marker in the same scene. The old card has to be gone,
        // and the log emptied, or its address and error lines would satisfy the next case's
        // checks.
        s.screen.trackableHandler->OnReset();
        s.w.step(5);
        found = 0;
        s.w.log().clear();
    }
}

TEST_F(NamecardReadingTest, ARefusedRequestEndsTheScanAsWell) {
    Vector2 centre;
    // The server address changes only once the card is placed, so the marker loads normally and
    // the holder's request alone is refused.
    NamecardContent* widget = readCard(cameraPose(55, 0, 0), &centre,
                                       [this] { scene.content.baseUrl = "http://127.0.0.1:1/"; });
    ASSERT_TRUE(widget);
    ASSERT_TRUE(scene.w.stepUntilReported([&] {
        return scene.w.log().contains(log::Level::Error, "Content of the card holder");
    })) << scene.w.log().text();
    const std::size_t attempts = scene.attempts();
    scene.w.stepFor(2.0);
    EXPECT_EQ(scene.attempts(), attempts);
    EXPECT_FALSE(widget->scanning());
}

// The marker closed while the holder's content is asked for: the card goes with its request,
// and the late answer places nothing.
TEST_F(NamecardReadingTest, AMarkerClosedWhileTheHoldersContentIsAskedForLeavesNothing) {
    CannedResponse held(200, markerJson({imageLayer("img-1")}), "application/json");
    held.hold = true;
    scene.server.setResponse("GET", kCardTarget + kAddress, held);
    Vector2 centre;
    ASSERT_TRUE(readCard(cameraPose(55, 0, 0), &centre));
    // The request has reached the server but its answer is held back, so the transfer is certain
    // to be open when the marker closes.
    ASSERT_TRUE(scene.server.waitForHeld(1));
    EXPECT_EQ(scene.http.activeTransfers(), 1u);
    scene.screen.trackableHandler->OnReset();
    // The answer is still held here, so the count can fall to zero only because the transfer was
    // dropped, not because it completed.
    EXPECT_TRUE(scene.w.stepUntilReported([&] { return scene.http.activeTransfers() == 0; }));
    EXPECT_EQ(scene.screen.augmentation->getComponentInChildren<NamecardContent>(), nullptr);
    scene.server.releaseHeld();
    scene.w.stepFor(1.0);
    EXPECT_EQ(scene.screen.augmentation->getComponentInChildren<ImageContent>(), nullptr);
    EXPECT_EQ(holderRequests(), 1u);
}

}  // namespace
}  // namespace korvel::testing
