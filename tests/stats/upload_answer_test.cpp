// Which answers to a statistics upload count as delivered. A captive portal (hotel or station
// Wi-Fi) answers any request with an HTML page, directly or through a redirect: the document
// stays on disk for the next start, and the redirect is not followed.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "stats_world.h"
#include "support/test_http_server.h"

namespace korvel::testing {
namespace {

constexpr const char* kUpload = "/index.php?WSC/send_json_stats";

TEST(UploadAnswer, OnlyAPlainSuccessDeletesTheDocument) {
    const char* portal = "<!DOCTYPE html><html><body>Connexion au Wi-Fi</body></html>";
    const struct {
        const char* name;
        CannedResponse answer;
        bool delivered;
    } cases[] = {
        {"stored", {200, "{\"status\":\"ok\",\"stored\":true}", "application/json"}, true},
        {"no content", {204, "", "text/plain"}, true},
        {"portal page", {200, portal, "text/html; charset=utf-8"}, false},
        {"portal page without its type", {200, std::string("\n  ") + portal, "text/plain"}, false},
        {"redirect to a portal", {302, "", "text/html", {{"Location", "/portal"}}}, false},
        {"moved for good", {301, "", "text/plain", {{"Location", kUpload}}}, false},
        {"server error", {500, "{\"error\":\"database\"}", "application/json"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        server.setResponse("POST", kUpload, c.answer);
        server.setResponse("GET", "/portal", {200, portal, "text/html"});
        TempFolder dir;
        StatsWorld w(dir.path());
        PngJpegImageCodec codec;
        CurlHttpClient http(w.world().mainThreadQueue(), codec);
        w.connect(http, server.baseUrl());
        ASSERT_TRUE(w.test().stepUntilReported([&] { return w.recorder().started(); }));
        w.findMarker("102");
        w.addContent("1002");
        w.test().stepFor(2);
        w.closeMarker(false);
        ASSERT_TRUE(w.test().stepUntilReported([&] { return !w.recorder().markerStats; }));
        EXPECT_EQ(server.requestCount(), 1u) << "redirects are not followed";
        EXPECT_EQ(std::filesystem::exists(w.statsFile()), !c.delivered);
        EXPECT_EQ(w.test().log().contains("##### Send stat complete!"), c.delivered);
        EXPECT_EQ(w.test().log().count(log::Level::Error), c.delivered ? 0u : 1u)
            << w.test().log().text();
        // The document itself is logged on every post, at info level.
        EXPECT_TRUE(w.test().log().contains(log::Level::Info, "\"marker_ID\":\"102\""));
        EXPECT_FALSE(w.test().log().contains(log::Level::Warning, "\"marker_ID\""));
    }
}

}  // namespace
}  // namespace korvel::testing
