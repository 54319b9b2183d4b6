// The candidate pictures the clients sent, listed newest first with thumbnails served behind the
// session.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <nlohmann/json.hpp>

#include "camera_picture.h"
#include "core/percent_encoding.h"
#include "dashboard_fixture.h"

namespace korvel::server::testing {
namespace {

using nlohmann::ordered_json;

class DashboardPictures : public DashboardBackendTest {
  protected:
    // Uploads a picture as a client does. The udid is part of the path and is percent-encoded, as
    // the tests use one with a space and markup in it. The first form field has no file name and
    // is a plain value; the second is the file.
    void send(const std::string& udid, const std::string& png) {
        const HttpAnswer answer = http_.postForm(
            url("index.php?WSCV/send_content/" + percentEncode(udid) + "/web/add_marker"),
            {FormField{"frameCount", "42", std::nullopt, ""},
             FormField{"file", png, "screenShot.png", "image/png"}});
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
};

// The first matrix only points at the string's bytes, so png must outlive it; imdecode returns a
// matrix with its own memory. The const_cast is needed because the constructor takes a void
// pointer, but the bytes are only read. Data that cannot be decoded gives an empty matrix, so the
// size checks fail.
cv::Mat decoded(const std::string& png) {
    const cv::Mat bytes(1, static_cast<int>(png.size()), CV_8UC1, const_cast<char*>(png.data()));
    return cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
}

TEST_P(DashboardPictures, EachPictureIsListedWithAThumbnailBehindTheSession) {
    // One picture larger than the thumbnail limit and one smaller, to cover both scaling down and
    // leaving the size alone.
    send("u1", plainPicture(960, 480, ".png"));
    send("<b>u2 & co", plainPicture(100, 50, ".png"));
    const std::string session = signIn();

    const ordered_json list = getSignedIn("dashboard/api/pictures", session).json();
    EXPECT_EQ(list["total"], 2);
    ASSERT_EQ(list["pictures"].size(), 2u);
    EXPECT_EQ(list["pictures"][0]["udid"], "<b>u2 & co") << "newest first";
    // The first picture sent is the last in the list, so index 1 is the one 960 pixels wide.
    EXPECT_EQ(list["pictures"][1]["width"], 960);

    const std::string big = list["pictures"][1]["thumbnail"];
    // The API's paths start with a slash, while url is given targets without one, hence substr(1).
    const HttpAnswer thumbnail = getSignedIn(big.substr(1), session);
    ASSERT_EQ(thumbnail.status, 200);
    EXPECT_EQ(thumbnail.header("content-type"), "image/png");
    const cv::Mat small = decoded(thumbnail.body);
    // 960x480 scaled by a quarter gives 240x120, so the proportions are kept.
    EXPECT_EQ(small.cols, 240) << "scaled to fit 240 pixels";
    EXPECT_EQ(small.rows, 120);
    const cv::Mat tiny = decoded(
        getSignedIn(list["pictures"][0]["thumbnail"].get<std::string>().substr(1), session).body);
    EXPECT_EQ(tiny.cols, 100) << "never scaled up";
    const HttpAnswer whole =
        getSignedIn(list["pictures"][1]["picture"].get<std::string>().substr(1), session);
    EXPECT_EQ(decoded(whole.body).cols, 960);

    const std::string html = getSignedIn("dashboard/pictures", session).body;
    EXPECT_NE(html.find("src=\"" + big + "\""), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;u2 &amp; co"), std::string::npos);
    EXPECT_EQ(html.find("<b>u2"), std::string::npos);

    // These targets are asked for without the cookie. The content type is checked as well as the
    // status, so a refusal cannot carry an image.
    for (const std::string& target : {big.substr(1), std::string("dashboard/pictures/1.png"),
                                      std::string("dashboard/api/pictures")}) {
        SCOPED_TRACE(target);
        const HttpAnswer refused = http_.get(url(target));
        EXPECT_EQ(refused.status, 401);
        EXPECT_NE(refused.header("content-type"), "image/png");
    }
    // Only pictures 1 and 2 exist. The others are a number past the end, zero, a negative one, one
    // with a trailing letter, a path with an encoded slash, and one too large for 64 bits. Each
    // must give 404, even with a session.
    for (const std::string target :
         {"dashboard/pictures/3.png", "dashboard/pictures/0/thumbnail.png",
          "dashboard/pictures/-1.png", "dashboard/pictures/1x.png", "dashboard/pictures/..%2F1.png",
          "dashboard/pictures/99999999999999999999.png"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(getSignedIn(target, session).status, 404);
    }
    // Pages count from 1, so page 0 is a bad request, while a page past the end is a valid answer
    // with an empty list.
    EXPECT_EQ(getSignedIn("dashboard/api/pictures?page=0", session).status, 400);
    EXPECT_EQ(getSignedIn("dashboard/api/pictures?page=2", session).json()["pictures"].size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Store, DashboardPictures, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
