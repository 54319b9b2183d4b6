/*
 * Encodes small pictures with OpenCV and passes their bytes to declaredPictureSize, which must
 * give width and height for PNG and JPEG and an empty result for data that is empty, cut short or
 * in another format.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/vision/picture_header.h"

namespace korvel {
namespace {

// cv::Mat takes rows before columns, hence the height first.
std::vector<std::uint8_t> encoded(const std::string& extension, int width, int height) {
    std::vector<std::uint8_t> bytes;
    cv::imencode(extension, cv::Mat(height, width, CV_8UC3, cv::Scalar(10, 200, 30)), bytes);
    return bytes;
}

TEST(PictureHeader, TellsTheSizeOfPngAndJpegFilesWithoutDecodingThem) {
    for (const char* extension : {".png", ".jpg"}) {
        SCOPED_TRACE(extension);
        const auto size = declaredPictureSize(encoded(extension, 123, 45));
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, 123);
        EXPECT_EQ(size->height, 45);
    }
    // A PNG header that claims a huge picture is read as such.
    std::vector<std::uint8_t> huge = encoded(".png", 4, 4);
    // The width is stored big-endian after the signature and the chunk's length and type (8 + 4 +
    // 4 bytes): 0x000186A0 = 65536 + 34304 + 160. The chunk's checksum is left stale, so the
    // reader must not insist on it.
    huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xA0;  // 100000
    const auto size = declaredPictureSize(huge);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 100000);
}

TEST(PictureHeader, OtherOrTruncatedDataTellsNothing) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {0x89, 'P', 'N', 'G'},
        {0xFF, 0xD8, 0xFF},
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00},
        encoded(".bmp", 8, 8),
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_FALSE(declaredPictureSize(cases[i])) << "case " << i;
}

}  // namespace
}  // namespace korvel
