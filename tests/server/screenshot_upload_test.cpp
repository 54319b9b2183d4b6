// The marker candidate upload: a PNG picture with the frame counter, checked before it is kept.
#include <string>

#include "sample_server.h"

namespace korvel::server::testing {
namespace {

const char* const kUploadUrl = "index.php?WSCV/send_content/u1/web/add_marker";

// A complete form: the counter is a plain field with no file name or type, the picture a file
// part.
std::vector<FormField> screenshotForm(const std::string& frameCount, const std::string& png) {
    return {FormField{"frameCount", frameCount, std::nullopt, ""},
            FormField{"file", png, "screenShot.png", "image/png"}};
}

class ScreenshotUpload : public BackendServerTest {
  protected:
    std::string png_ = readFile(sampleContent() / "media" / "logo.png");
};

TEST_P(ScreenshotUpload, APngIsStoredWithItsSizeAndFrame) {
    const HttpAnswer answer = http_.postForm(url(kUploadUrl), screenshotForm("1234", png_));
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json()["status"], "ok");
    // The form sends no dimensions, so 256x256 has to be read out of the picture itself.
    EXPECT_EQ(db().texts("SELECT udid || '/' || interface || ' ' || frame_count || ' ' || width ||"
                         " 'x' || height FROM screenshots"),
              std::vector<std::string>{"u1/web 1234 256x256"});
    // bytes must equal the length sent. A NULL png would not equal even itself, so the count also
    // shows that a picture was stored.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM screenshots WHERE png = (SELECT png FROM"
                         " screenshots) AND bytes = " +
                         std::to_string(png_.size())),
              1);
}

struct BadScreenshot {
    std::string name;
    std::vector<FormField> form;
    long status;
};

TEST_P(ScreenshotUpload, NonPngFilesBadFramesAndMissingPartsAre400) {
    std::string corrupted = png_;
    // The PNG signature and the IHDR chunk fill bytes 0 to 32, so byte 40 is the last type letter
    // of the second chunk (length 33 to 36, type 37 to 40). The chunk's CRC covers the type and no
    // longer matches.
    corrupted[40] = static_cast<char>(corrupted[40] ^ 0x55);
    const BadScreenshot cases[] = {
        {"text file", screenshotForm("1", "not a picture"), 400},
        {"JPEG signature", screenshotForm("1", "\xFF\xD8\xFF\xE0" + png_.substr(4)), 400},
        {"damaged chunk", screenshotForm("1", corrupted), 400},
        {"cut short", screenshotForm("1", png_.substr(0, png_.size() / 2)), 400},
        {"trailing bytes", screenshotForm("1", png_ + "extra"), 400},
        {"frame not a number", screenshotForm("12a", png_), 400},
        {"negative frame", screenshotForm("-3", png_), 400},
        {"no frame", {FormField{"file", png_, "screenShot.png", "image/png"}}, 400},
        {"no file", {FormField{"frameCount", "1", std::nullopt, ""}}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = http_.postForm(url(kUploadUrl), c.form);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.json().contains("error"));
    }
    // One count after the loop covers the nine cases: a refused upload leaves no row.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM screenshots"), 0);
}

TEST_P(ScreenshotUpload, ABodyOver16MiBIs413) {
    // 16 * 1048576 + 1 = 16777217 bytes, over the limit even before the picture and the form's
    // framing are added. Trailing bytes alone would give 400, so 413 shows that the size is judged
    // first.
    const std::string padding((16 << 20) + 1, 'x');
    const HttpAnswer answer = http_.postForm(
        url(kUploadUrl), {FormField{"frameCount", "1", std::nullopt, ""},
                          FormField{"file", png_ + padding, "screenShot.png", "image/png"}});
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM screenshots"), 0);
}

INSTANTIATE_TEST_SUITE_P(Store, ScreenshotUpload, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
