/*
 * Loads the information page over real HTTP: from a korvel server process when all goes well, from
 * a scripted TestHttpServer for failures and timing. Page builds the nodes, and stepping its world
 * makes the CreditLoader ask for the application record under the name held by ContentManager2.
 * The loader then fills the labels, recolours etape1 and fetches the logo named in the record.
 * ContentManager2::baseName is static and outlives a Page, so a test that sets it has to clear it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ar/content_manager2.h"
#include "engine/render/sprite.h"
#include "engine/render/texture2d.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "server/server_harness.h"
#include "shell/app_name/credit_loader.h"
#include "shell/rich_text_html_interpreter.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

using korvel::server::testing::sampleContent;
using korvel::server::testing::ServerProcess;
using korvel::server::testing::TempDir;

// The colour stands twice, so a replacement that stopped at the first one would show.
constexpr const char* kEtape1 =
    "Visez une <color=#008CB2>affiche</color> : <color=#008CB2>!</color>";
// Put in the labels beforehand, so a failed load, which must leave it there, can be told from a
// filled page.
constexpr const char* kPageTitle = "Informations";

// A small PNG of one colour, made by the real encoder.
std::string pngBytes(int side) {
    PngJpegImageCodec codec;
    // Four bytes a pixel, all 200, alpha included.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side * side * 4), 200);
    const auto png = codec.encodePng(side, side, rgba);
    return std::string(png.begin(), png.end());
}

// The information page: its controller, the AR controller it reads the name from, and the
// labels and images it fills, on a real HTTP client.
struct Page {
    explicit Page(std::string baseUrl, std::string appName = "korvel-demo") {
        server.baseUrl = std::move(baseUrl);
        // The world is given the addresses of this Page's own members, so a Page must not be moved
        // or copied.
        w->setService<HttpClient>(&http);
        w->setService<ContentServer>(&server);
        // The whole page hangs under this one node, so destroying it takes the loader, the
        // controller, the labels and the images together.
        Node& root = w->createNode("MODE_Credits");
        manager = &root.createChild("ContentManager2").addComponent<ContentManager2>();
        manager->appName = std::move(appName);
        Node& page = root.createChild("CreditLoader");
        loader = &page.addComponent<CreditLoader>();
        loader->contentManager = manager;
        loader->Arthour = std::make_shared<RichTextHTMLInterpreter>();
        // The opening tag is replaced only up to its quote, so the address and the rest of the tag
        // stay as they came.
        loader->Arthour->tags = {{"<a href=\"", "<link=\""}, {"</a>", "</link>"}};
        for (Ref<Label>* l : {&loader->cgu, &loader->titre, &loader->textPro, &loader->mail,
                              &loader->tel, &loader->etape1}) {
            *l = page.createChild("label").addComponent<Label>();
            (*l)->setText(kPageTitle);
        }
        // Set after the loop, which gave this label the common title too.
        loader->etape1->setText(kEtape1);
        for (Ref<Image>* i :
             {&loader->channelLogoPortrait, &loader->channelLogoLandscape, &loader->channelLogoCGU})
            *i = page.createChild("logo").addComponent<Image>();
    }
    // The world is declared first and so destroyed last, after the HTTP client. Removing the nodes
    // here ends the loader's requests while the client still exists. A test may have destroyed the
    // root already, hence the check.
    ~Page() {
        if (Node* root = w->find("MODE_Credits"))
            w->destroyImmediate(*root);
    }
    bool settle() {
        return w.stepUntilReported([this] { return loader->finished(); });
    }
    std::string text(const Ref<Label>& l) const { return l->text(); }

    // The order of these members matters: http is built from the world's queue and the codec, so
    // both must come before it.
    TestWorld w;
    PngJpegImageCodec codec;
    CurlHttpClient http{w->mainThreadQueue(), codec};
    ContentServer server;
    ContentManager2* manager = nullptr;
    CreditLoader* loader = nullptr;
};

TEST(CreditLoader, FillsThePageFromKorvelServersApplicationRecord) {
    TempDir state;
    ServerProcess process(sampleContent(), state / "db.sqlite");
    Page p(process.baseUrl());
    p.w.step();
    ASSERT_TRUE(p.settle());
    const std::string address = process.baseUrl() + "index.php?WSC/get_app_info/korvel-demo/";
    EXPECT_TRUE(p.w.log().contains(log::Level::Info, "URL = " + address)) << p.w.log().text();
    EXPECT_EQ(p.text(p.loader->titre), "Korvel Démo");
    EXPECT_EQ(p.text(p.loader->mail), "contact@example.org");
    EXPECT_EQ(p.text(p.loader->tel), "+33 1 23 45 67 89");
    // The line break after "!" was a <br /> in the record, and the next check makes sure that none
    // is left.
    EXPECT_NE(p.text(p.loader->textPro).find("<b>Korvel Démo</b> !\nPointez"), std::string::npos)
        << p.text(p.loader->textPro);
    EXPECT_EQ(p.text(p.loader->textPro).find("<br />"), std::string::npos);
    const std::string cgu = p.text(p.loader->cgu);
    EXPECT_NE(cgu.find("<b>Conditions d'utilisation</b>\nKorvel"), std::string::npos) << cgu;
    // Made by the two anchor entries of the tags table: the address is kept and only the tag's
    // name changes.
    EXPECT_NE(cgu.find("<link=\"https://www.example.org/korvel/confidentialite\">politique de "
                       "confidentialité</link>"),
              std::string::npos)
        << cgu;
    // Both colours of kEtape1 give way to the record's couleur, and the words around them stay.
    EXPECT_EQ(p.text(p.loader->etape1),
              "Visez une <color=#E4572E>affiche</color> : <color=#E4572E>!</color>");

    const auto sprite = p.loader->channelLogoPortrait->sprite;
    ASSERT_NE(sprite, nullptr);
    // The same sprite object, not an equal one: the logo is made once and shared by the three
    // images.
    EXPECT_EQ(p.loader->channelLogoLandscape->sprite, sprite);
    EXPECT_EQ(p.loader->channelLogoCGU->sprite, sprite);
    EXPECT_EQ(sprite->texture()->width(), 256);
    EXPECT_EQ(sprite->pixelsPerUnit(), 100.0f);
    // 256 pixels at 100 pixels a unit make 2.56 units.
    EXPECT_FLOAT_EQ(sprite->worldSize().x, 2.56f);
    EXPECT_EQ(sprite->pivot().x, 0.5f);
    // The sample logo is a badge of the brand colour #E4572E.
    int branded = 0;
    // Every fourth pixel each way gives 64 x 64 = 4096 samples, and more than a quarter of them,
    // 1024, must be the brand colour. The tolerance of 0.03 is about 7 steps of 255, which leaves
    // room for rounding.
    for (int y = 0; y < 256; y += 4)
        for (int x = 0; x < 256; x += 4) {
            const Color c = sprite->texture()->getPixel(x, y);
            branded += std::abs(c.r - 228 / 255.0f) < 0.03f &&
                       std::abs(c.g - 87 / 255.0f) < 0.03f && std::abs(c.b - 46 / 255.0f) < 0.03f;
        }
    EXPECT_GT(branded, 64 * 64 / 4);

    const auto texture = sprite->texture();
    p.w->destroyImmediate(*p.w->find("MODE_Credits"));
    // The test still holds the sprite, so a dead texture shows that the page ended it, not that
    // the last reference went.
    EXPECT_FALSE(texture->alive()) << "the logo goes with the page";
}

TEST(CreditLoader, AsksTheTestPeerOnceWithTheSplashsNameWhenTheControllerStartsFirst) {
    TestHttpServer peer;
    peer.setResponse("GET", "/index.php?WSC/get_app_info/korvel-splash/",
                     CannedResponse(404, R"({"error":"unknown application"})", "application/json"));
    // Set before the page starts. This name must win over the controller's own "korvel-propre", as
    // the address asked for shows.
    ContentManager2::baseName = "korvel-splash";
    Page p(peer.baseUrl(), "korvel-propre");
    p.w.step();
    ASSERT_TRUE(p.settle());
    ContentManager2::baseName.clear();
    const auto requests = peer.requests();
    // A 404 ends the load: no second try, and no logo request as there is no record to name one.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/index.php?WSC/get_app_info/korvel-splash/");
    EXPECT_TRUE(requests[0].body.empty());
}

// Builds a record with both kinds of line break: "\\n" reaches the JSON as an escape and decodes
// to a newline, beside a literal <br />. colourMember is pasted in after the logo, so it must
// begin with a comma, or be empty for a record without couleur.
std::string record(const std::string& logo, const std::string& colourMember) {
    return R"({"application_info":{"titre":"Titre serveur","description":"a<br />b)"
           "\\nc\",\"mail\":\"m@example.org\",\"tel\":\"01\",\"disclaimer\":\"x\\ny<br />z\","
           "\"logo_application\":\"" +
           logo + "\"" + colourMember + "}}";
}

TEST(CreditLoader, FailuresKeepWhatThePageHeld) {
    TestHttpServer peer;
    const std::string logo = peer.url("logo.png");
    const std::string missingLogo = peer.url("absent.png");
    const std::string png = pngBytes(4);
    peer.setResponse("GET", "/logo.png", CannedResponse(200, png, "image/png"));
    // requests counts the record and, when the record could be used, the logo as well, even if
    // that one fails. textsSet and logoSet are apart because a missing logo must not undo the
    // texts. A couleur counts only as # and six hex digits: "#123abc" is taken, while "#FFF" and a
    // value that would close the tag and open a link leave kEtape1 as it was.
    const struct {
        const char* name;
        CannedResponse answer;
        bool textsSet;
        bool logoSet;
        const char* etape1;
        std::size_t requests;
    } cases[] = {
        {"404", CannedResponse(404, R"({"error":"unknown"})", "application/json"), false, false,
         kEtape1, 1},
        {"not JSON", CannedResponse(200, "<html>maintenance</html>", "text/html"), false, false,
         kEtape1, 1},
        {"no application_info", CannedResponse(200, R"({"titre":"x"})", "application/json"), false,
         false, kEtape1, 1},
        {"application_info not an object",
         CannedResponse(200, R"({"application_info":"x"})", "application/json"), false, false,
         kEtape1, 1},
        {"logo 404", CannedResponse(200, record(missingLogo, R"(,"couleur":"#123abc")")), true,
         false, "Visez une <color=#123abc>affiche</color> : <color=#123abc>!</color>", 2},
        {"no couleur", CannedResponse(200, record(logo, "")), true, true, kEtape1, 2},
        {"markup in couleur",
         CannedResponse(200, record(logo, R"(,"couleur":"red><link=\"file:///etc/passwd\">")")),
         true, true, kEtape1, 2},
        {"short couleur", CannedResponse(200, record(logo, R"(,"couleur":"#FFF")")), true, true,
         kEtape1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the answer of the case before. The peer is shared by all the cases, so requests
        // are counted as a difference.
        peer.setResponse("GET", "/index.php?WSC/get_app_info/korvel-demo/", c.answer);
        const std::size_t before = peer.requestCount();
        // A new page for each case, so that its labels start again from kPageTitle.
        Page p(peer.baseUrl());
        p.w.step();
        ASSERT_TRUE(p.settle());
        EXPECT_EQ(peer.requestCount() - before, c.requests);
        EXPECT_EQ(p.text(p.loader->titre), c.textsSet ? "Titre serveur" : kPageTitle);
        // The disclaimer goes through the interpreter: its raw newline turns into a space, then
        // <br /> into a newline, so "x\ny<br />z" becomes "x y\nz".
        EXPECT_EQ(p.text(p.loader->cgu), c.textsSet ? "x y\nz" : kPageTitle);
        if (c.textsSet) {
            // The description takes another way: "a<br />b\nc" keeps its raw newline, giving three
            // lines.
            EXPECT_EQ(p.text(p.loader->textPro), "a\nb\nc") << "raw newline kept";
        }
        EXPECT_EQ(p.loader->channelLogoCGU->sprite != nullptr, c.logoSet);
        EXPECT_EQ(p.text(p.loader->etape1), c.etape1);
        // Each case must leave a trace in the log, even those that only drop the colour.
        EXPECT_GE(p.w.log().count(log::Level::Error) + p.w.log().count(log::Level::Warning), 1u);
        EXPECT_EQ(p.http.activeTransfers(), 0u) << "both requests released";
    }
}

TEST(CreditLoader, LeavingThePageMidRequestEndsQuietly) {
    TestHttpServer peer;
    CannedResponse held(200, record(peer.url("logo.png"), ""), "application/json");
    // The peer takes the request but keeps its answer back until releaseHeld().
    held.hold = true;
    peer.setResponse("GET", "/index.php?WSC/get_app_info/korvel-demo/", held);
    {
        Page p(peer.baseUrl());
        p.w.step();
        // Waits until the request has reached the peer, so the page really is destroyed in the
        // middle of it.
        ASSERT_TRUE(peer.waitForHeld(1));
        p.w->destroyImmediate(*p.w->find("MODE_Credits"));
        // Steps on while the answer is still held, then lets it go: an answer that comes after the
        // page has gone must find nothing to fill.
        p.w.step(3);
        peer.releaseHeld();
        EXPECT_TRUE(p.w.stepUntilReported([&] { return p.http.activeTransfers() == 0; }))
            << "the request is released with the page";
        EXPECT_EQ(p.w->runningRoutineCount(), 0u);
    }
}

}  // namespace
}  // namespace korvel::testing
