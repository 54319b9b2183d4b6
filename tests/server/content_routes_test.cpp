// The two read routes of the client: the content description of a marker (and of a business
// card's holder) and the application record.
#include <filesystem>
#include <string>

#include "sample_server.h"

namespace korvel::server::testing {
namespace {

using nlohmann::ordered_json;

// Every string of a description, depth first.
void collectStrings(const ordered_json& node, std::vector<std::string>& out) {
    if (node.is_string()) {
        out.push_back(node.get<std::string>());
    } else if (node.is_structured()) {
        for (const auto& child : node)
            collectStrings(child, out);
    }
}

// Parameterised: each test below runs once for every store backend listed at the end.
class ContentRoutes : public BackendServerTest {};

TEST_P(ContentRoutes, EverySampleMarkerIsServedWithItsLayoutsAndTheServersBaseAddress) {
    int markers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sampleContent() / "markers")) {
        // The file name without its extension is the target id, so a marker added to the sample
        // content is tested without a change here.
        const std::string targetId = entry.path().stem().string();
        SCOPED_TRACE(targetId);
        const HttpAnswer answer = http_.get(url(contentTarget(targetId)));
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("content-type"), "application/json; charset=utf-8");
        const ordered_json description = answer.json();
        ASSERT_TRUE(description.is_object());
        EXPECT_EQ(description["data"]["nb_layouts"].get<std::size_t>(),
                  description["data"]["layouts"].size());
        std::vector<std::string> strings;
        collectStrings(description, strings);
        // The stored texts hold a "{base}" placeholder, which the server must replace in every
        // string. Any loopback address found must then be this server's own and lead into its
        // media folder.
        for (const std::string& text : strings) {
            EXPECT_EQ(text.find("{base}"), std::string::npos) << text;
            if (text.starts_with("http://127.0.0.1")) {
                EXPECT_TRUE(text.starts_with(server_->baseUrl() + "media/")) << text;
            }
        }
        ++markers;
    }
    // Keeps the test from passing on an empty or half-filled sample folder, where the loop would
    // check little or nothing.
    EXPECT_GE(markers, 13);
}

// Fetches each media address exactly as the description gives it, so a wrong base address or a
// missing file both show up. Strings that are not media addresses of this server are skipped, and
// the minimum of 15 makes sure enough were left.
TEST_P(ContentRoutes, MediaAddressesOfADescriptionAreServed) {
    const ordered_json description = http_.get(url(contentTarget("demo-complet"))).json();
    std::vector<std::string> strings;
    collectStrings(description, strings);
    int media = 0;
    for (const std::string& text : strings) {
        if (!text.starts_with(server_->baseUrl() + "media/"))
            continue;
        SCOPED_TRACE(text);
        const HttpAnswer answer = http_.get(text);
        EXPECT_EQ(answer.status, 200);
        EXPECT_FALSE(answer.body.empty());
        ++media;
    }
    EXPECT_GE(media, 15);
}

TEST_P(ContentRoutes, BaseUrlOptionReplacesThePublicAddress) {
    // Only the addresses written into the answers change; the requests still go to the local
    // server through url(). The option ends in a slash and the media path is joined to it without
    // a second one.
    start({"--base-url", "https://ar.example.org/korvel/"});
    const ordered_json description = http_.get(url(contentTarget("demo-image"))).json();
    EXPECT_EQ(description["target_url"],
              "https://ar.example.org/korvel/media/posters/demo-image.png");
    const ordered_json record = http_.get(url("index.php?WSC/get_app_info/korvel-demo/")).json();
    EXPECT_EQ(record["application_info"]["logo_application"],
              "https://ar.example.org/korvel/media/logo.png");
}

// Asked without an email, the card's target answers with a "vcard" description. With the holder's
// email, the same target gives the holder's own content, whose first layout offers a vcf file.
TEST_P(ContentRoutes, BusinessCardHolderContentIsFoundByTheEmailReadFromTheCard) {
    const ordered_json card = http_.get(url(contentTarget("demo-carte"))).json();
    EXPECT_EQ(card["type"], "vcard");

    // The second spelling differs only in its capitals and must find the same holder, since text
    // read from a card may come in either form.
    for (const std::string email : {"elodie.dupre@example.com", "Elodie.Dupre@Example.COM"}) {
        SCOPED_TRACE(email);
        const HttpAnswer answer = http_.get(url(contentTarget("demo-carte", email)));
        ASSERT_EQ(answer.status, 200);
        const ordered_json holder = answer.json();
        EXPECT_NE(holder["type"], "vcard");
        EXPECT_EQ(holder["data"]["layouts"][0]["content"]["type"]["format"], "vcf");
    }
}

struct NotFoundCase {
    std::string target;
    std::string error;
};

// Each request has a single wrong part, so the message shows which lookup failed. In the third the
// card itself is known and just the email is not, which has its own message.
TEST_P(ContentRoutes, UnknownTargetsApplicationsAndCardHoldersAre404WithAJsonError) {
    const NotFoundCase cases[] = {
        {"index.php?/WSC/get_content/no-such-target/korvel-demo/device-0001/", "unknown target"},
        {"index.php?/WSC/get_content/demo-image/no-such-app/device-0001/", "unknown application"},
        {"index.php?/WSC/get_content/demo-carte/korvel-demo/device-0001/nobody@example.com",
         "no content registered for this card holder"},
        {"index.php?WSC/get_app_info/no-such-app/", "unknown application"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpAnswer answer = http_.get(url(c.target));
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.json()["error"], c.error);
    }
}

TEST_P(ContentRoutes, ApplicationRecordHasEveryMemberTheInformationPageReads) {
    const HttpAnswer answer = http_.get(url("index.php?WSC/get_app_info/korvel-demo/"));
    ASSERT_EQ(answer.status, 200);
    const ordered_json info = answer.json()["application_info"];
    for (const char* key :
         {"titre", "description", "mail", "tel", "disclaimer", "logo_application", "couleur"}) {
        // Presence is tested before the member is read: the record is const, and indexing a const
        // JSON object with a missing key is not allowed.
        ASSERT_TRUE(info.contains(key) && info[key].is_string()) << key;
    }
    EXPECT_NE(info["description"].get<std::string>().find("<br />"), std::string::npos);
    EXPECT_NE(info["disclaimer"].get<std::string>().find("<a href=\"https://"), std::string::npos);
    const std::string colour = info["couleur"];
    // Seven characters drawn from '#' and the hexadecimal digits, as in "#1a2B3c"; capitals and
    // small letters are both accepted.
    EXPECT_EQ(colour.size(), 7u);
    EXPECT_EQ(colour.find_first_not_of("#0123456789abcdefABCDEF"), std::string::npos);
    // The record holds a complete address, so it is requested as it stands, without url().
    const HttpAnswer logo = http_.get(info["logo_application"].get<std::string>());
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.header("content-type"), "image/png");
}

// Without this line the parameterised tests above would have no backend to run on. backendName
// supplies the suffix that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Store, ContentRoutes, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
