#include "content/content_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

TEST(ServerUrlTest, EveryRequestGetsOneSlashAfterTheServerAddress) {
    for (const std::string base : {"http://h:8080", "http://h:8080/", "http://h:8080//"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(serverUrl(base, "index.php?WSC/send_json_stats"),
                  "http://h:8080/index.php?WSC/send_json_stats");
        EXPECT_EQ(contentUrl(base, "U1", "app", "D1"),
                  "http://h:8080/index.php?/WSC/get_content/U1/app/D1/");
        EXPECT_EQ(namecardContentUrl(base, "U1", "app", "D1", "a@b.fr"),
                  "http://h:8080/index.php?/WSC/get_content/U1/app/D1/a@b.fr");
    }
    EXPECT_EQ(serverUrl("https://h/api", "/index.php?x"), "https://h/api/index.php?x");
}

// Ids go to the server byte for byte where a path segment allows it; the rest is encoded so
// that no id can add, remove or fold a segment.
TEST(ContentUrlTest, MarkerIdsKeepEveryByteASegmentMayHold) {
    const struct {
        std::string id;
        std::string segment;
    } cases[] = {
        {"3f2a9c", "3f2a9c"},
        {"promo@printemps", "promo@printemps"},
        {"carte:visite;v=2,(a)!*+$'", "carte:visite;v=2,(a)!*+$'"},
        {"affiche été", "affiche%20%C3%A9t%C3%A9"},
        {"a/b", "a%2Fb"},
        {"..", "%2E%2E"},
        {"../etc", "..%2Fetc"},
        {"q?x#y%", "q%3Fx%23y%25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(contentUrl("http://h/", c.id, "app", "D1"),
                  "http://h/index.php?/WSC/get_content/" + c.segment + "/app/D1/")
            << c.id;
    }
}

}  // namespace
}  // namespace korvel
