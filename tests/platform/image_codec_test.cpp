/*
 * Checks the PNG and JPEG codec with exact round trips, files built by hand or by other encoders,
 * and damaged or forged input. The helpers at the top produce bytes in memory, and the tests then
 * patch them at known offsets to break one thing at a time. PNG patches that should get past the
 * checksum recompute the CRC with the same helper that builds the chunks. Refused input is
 * expected to leave no pixels and to carry an error text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/texture2d.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

#include <jpeglib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace korvel {
namespace {

// Big-endian 32-bit value at `offset`.
void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    // The shift runs 24, 16, 8, 0, so 8193 (0x2001) is stored as 00 00 20 01. The four bytes must
    // already exist, as the vector is not grown here.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Gives each channel its own dependence on x and y, so that swapped rows, columns or channels
// change the bytes. The casts wrap: at x = 16 red is 272, stored as 16. Alpha varies too, which
// makes the round trip cover partly transparent pixels.
Texture2D gradient(int width, int height) {
    Texture2D texture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            texture.setPixel(x, y,
                             Color::FromBytes(static_cast<std::uint8_t>(x * 17),
                                              static_cast<std::uint8_t>(y * 29),
                                              static_cast<std::uint8_t>(x * y),
                                              static_cast<std::uint8_t>(255 - x)));
        }
    }
    return texture;
}

// JPEG written by stb's encoder: a picture from another writer than the one under test.
std::vector<std::uint8_t> jpegOf(int width, int height) {
    // One flat value for all channels, so that a lossy encoding still decodes to a predictable
    // colour.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 200);
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            // stb hands over its output in pieces, so each call appends to what is already there.
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                          static_cast<std::uint8_t*>(data) + size);
        },
        &out, width, height, 3, rgb.data(), 90);
    return out;
}

// Computes the CRC-32 that closes a PNG chunk, one bit at a time. The term 0u - (crc & 1u) is all
// ones if the bit shifted out is set and zero if not, so the constant is mixed in without a
// branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out a chunk as length, type, data and CRC. The length counts the data alone, while the CRC
// covers type and data: 13 bytes of header data give a 25-byte chunk whose CRC runs over 17 bytes.
// `type` must point to at least four characters.
void appendChunk(std::vector<std::uint8_t>& png, const char* type,
                 const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk(8 + data.size() + 4);
    putBigEndian(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    putBigEndian(chunk, 8 + data.size(), crc32(&chunk[4], 4 + data.size()));
    png.insert(png.end(), chunk.begin(), chunk.end());
}

// A PNG written by hand, rows listed top first as the format stores them, with an uncompressed
// deflate block: the reference for the row order.
std::vector<std::uint8_t> handmadePng(int width,
                                      const std::vector<std::vector<std::uint8_t>>& rows) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The last three bytes stay 0, which in PNG means deflate compression, the standard filters
    // and no interlacing.
    std::vector<std::uint8_t> header(13, 0);
    putBigEndian(header, 0, static_cast<std::uint32_t>(width));
    putBigEndian(header, 4, static_cast<std::uint32_t>(rows.size()));
    header[8] = 8;  // bit depth
    header[9] = 6;  // RGBA
    appendChunk(png, "IHDR", header);
    std::vector<std::uint8_t> raw;
    for (const auto& row : rows) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // Two bytes of zlib header, then the byte that opens a final, stored deflate block.
    std::vector<std::uint8_t> z = {0x78, 0x01, 0x01};
    // A stored block gives its length in 16 bits, low byte first, followed by the complement. That
    // limits the raw rows to 65535 bytes. Two rows of one pixel take 2 * (1 + 4) = 10 bytes,
    // written as 0A 00 F5 FF.
    const auto length = static_cast<std::uint16_t>(raw.size());
    z.insert(z.end(),
             {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
    z.insert(z.end(), raw.begin(), raw.end());
    // The zlib stream ends with an Adler-32 checksum over the uncompressed bytes, filter bytes
    // included. Both sums are reduced at every step, so they stay below 65521 and fit the two
    // 16-bit halves packed below.
    std::uint32_t a = 1, b = 0;
    for (const auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    z.resize(z.size() + 4);
    putBigEndian(z, z.size() - 4, (b << 16) | a);
    appendChunk(png, "IDAT", z);
    appendChunk(png, "IEND", {});
    return png;
}

class ImageCodecTest : public ::testing::Test {
  protected:
    PngJpegImageCodec codec;
};

TEST_F(ImageCodecTest, PngRoundTripIsExactWithRowsBottomFirst) {
    // Width and height differ and are odd, so exchanged dimensions or an assumed row alignment
    // would show.
    const Texture2D source = gradient(13, 7);
    const std::vector<std::uint8_t> png = codec.encodePng(source);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(ImageCodec::sniffFormat(png), ImageFormat::Png);

    const ImageInfo info = codec.readInfo(png);
    EXPECT_TRUE(info.ok()) << info.error;
    EXPECT_EQ(info.width, 13);
    EXPECT_EQ(info.height, 7);

    std::string error;
    const auto decoded = codec.decodeTexture(png, &error);
    ASSERT_NE(decoded, nullptr) << error;
    ASSERT_EQ(decoded->width(), 13);
    ASSERT_EQ(decoded->height(), 7);
    const auto a = source.rawData();
    const auto b = decoded->rawData();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// A round trip alone would also pass if encoder and decoder both had the rows the wrong way round.
// The handmade file fixes the order for decoding, and the second decode then ties the encoder to
// it.
TEST_F(ImageCodecTest, FileRowsTopFirstBecomeTextureRowsBottomFirst) {
    // Top row white, bottom row red, as stored in the file.
    const auto png = handmadePng(1, {{255, 255, 255, 255}, {255, 0, 0, 255}});
    const auto texture = codec.decodeTexture(png);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixel(0, 0), Color::red());
    EXPECT_EQ(texture->getPixel(0, 1), Color::white());
    // Encoding writes the same file rows back.
    const auto again = codec.decodeTexture(codec.encodePng(*texture));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPixel(0, 0), Color::red());
}

TEST_F(ImageCodecTest, DecodesJpeg) {
    const auto jpeg = jpegOf(24, 10);
    const ImageInfo info = codec.readInfo(jpeg);
    EXPECT_EQ(info.format, ImageFormat::Jpeg);
    EXPECT_EQ(info.width, 24);
    EXPECT_EQ(info.height, 10);
    const DecodedImage image = codec.decode(jpeg);
    ASSERT_TRUE(image.ok()) << image.error;
    EXPECT_EQ(image.rgba.size(), 24u * 10u * 4u);
    // JPEG is lossy, hence the tolerance around the 200 that was encoded. It carries no alpha
    // either, so the decoder has to fill in 255.
    EXPECT_NEAR(image.rgba[0], 200, 3);
    EXPECT_EQ(image.rgba[3], 255);
}

// A CMYK JPEG 8 pixels high with one 8 x 8 block per colour of `blocks`, written by libjpeg with
// the Adobe marker and inverted values as print software writes them.
std::vector<std::uint8_t> cmykJpegOf(const std::vector<std::array<std::uint8_t, 4>>& blocks) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the compressor is created, since creating it can
    // already report an error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer and size 0, libjpeg allocates the output itself and updates both
    // variables. They are final only after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(blocks.size() * 8);
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Picks the output settings from in_color_space, so that must be set first; for CMYK input the
    // defaults keep four components and write the Adobe marker.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One pixel row serves all 8 lines of the picture. Three colours give 24 pixels, 96 bytes, and
    // each colour change falls on a block edge, so neighbouring colours do not bleed into each
    // other.
    std::vector<std::uint8_t> row;
    for (const auto& block : blocks)
        for (int i = 0; i < 8; ++i)
            row.insert(row.end(), block.begin(), block.end());
    // next_scanline is advanced by jpeg_write_scanlines, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST_F(ImageCodecTest, CmykJpegsBecomeRgb) {
    // Inverted CMYK: 255 is no ink. White, pure cyan, half black.
    const auto jpeg = cmykJpegOf({{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 128}});
    const DecodedImage image = codec.decode(jpeg);
    ASSERT_TRUE(image.ok()) << image.error;
    ASSERT_EQ(image.width, 24);
    const auto pixel = [&](int x) {
        const auto* p = &image.rgba[static_cast<std::size_t>(x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Allows 6 steps per channel for the loss in JPEG encoding and for rounding in the colour
    // conversion.
    const auto near = [](std::array<int, 4> a, std::array<int, 4> b) {
        for (int i = 0; i < 4; ++i) {
            if (std::abs(a[i] - b[i]) > 6)
                return false;
        }
        return true;
    };
    // The sampled columns 3, 11 and 19 lie inside the blocks covering 0-7, 8-15 and 16-23. With
    // inverted values a channel comes out as ink times black over 255: 255 * 128 / 255 = 128 for
    // the half black block, and 0 for red in the cyan one.
    EXPECT_TRUE(near(pixel(3), {255, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(11), {0, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(19), {128, 128, 128, 255}));
}

// A grey 16 x 16 progressive JPEG sent in `refinements` + 1 scans per coefficient band: a valid
// file whose decoding takes one pass over the picture per scan.
std::vector<std::uint8_t> progressiveJpegOf(int refinements) {
    // The compressor gets a pointer to this list, not a copy, so the list must live and stay
    // unchanged until compression has finished.
    std::vector<jpeg_scan_info> scans;
    const auto scan = [&](int ss, int se, int ah, int al) {
        jpeg_scan_info info{};
        info.comps_in_scan = 1;
        info.component_index[0] = 0;
        info.Ss = ss;
        info.Se = se;
        info.Ah = ah;
        info.Al = al;
        scans.push_back(info);
    };
    // Each coefficient is its own band. Its first scan sends the value without the lowest
    // `refinements` bits, and each further scan adds one bit. With 2 refinements the (Ah, Al)
    // pairs are (0, 2), (2, 1), (1, 0), so 64 bands make 64 * 3 = 192 scans. Band 0 goes first
    // because libjpeg wants the DC coefficient sent before the others.
    for (int band = 0; band < 64; ++band) {
        scan(band, band, 0, refinements);
        for (int bit = refinements; bit > 0; --bit)
            scan(band, band, bit, bit - 1);
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // Has to follow jpeg_set_defaults, which clears any scan script.
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&info, TRUE);
    // The largest sample is 15 * 16 + 15 = 255, so the ramp uses the full byte range without
    // wrapping.
    std::vector<std::uint8_t> row(16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            row[x] = static_cast<std::uint8_t>(x * 16 + y);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The limit must lie somewhere from 192 up to 639 scans for this to pass. Both files are valid, so
// the second may be refused only for its number of scans, and the error has to say so.
TEST_F(ImageCodecTest, ProgressiveJpegsDecodeUpToAScanLimit) {
    const DecodedImage few = codec.decode(progressiveJpegOf(2));  // 192 scans
    ASSERT_TRUE(few.ok()) << few.error;
    EXPECT_EQ(few.width, 16);
    const DecodedImage many = codec.decode(progressiveJpegOf(9));  // 640 scans
    EXPECT_FALSE(many.ok());
    EXPECT_NE(many.error.find("scans"), std::string::npos) << many.error;
}

TEST_F(ImageCodecTest, BrokenInputGivesACleanError) {
    std::vector<std::uint8_t> png = codec.encodePng(gradient(40, 30));
    std::vector<std::uint8_t> truncated(png.begin(),
                                        png.begin() + static_cast<long>(png.size() / 2));
    std::vector<std::uint8_t> wrongMagic = png;
    wrongMagic[1] = 'Q';
    // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. The same offset is where the
    // next chunk starts, with its length field first, which the forged length below overwrites.
    std::vector<std::uint8_t> headerOnly(png.begin(), png.begin() + 33);
    std::vector<std::uint8_t> badCrcData = png;
    badCrcData[png.size() / 2] ^= 0xFF;
    const auto jpeg = jpegOf(64, 64);
    std::vector<std::uint8_t> truncatedJpeg(jpeg.begin(), jpeg.begin() + 200);
    // The first data chunk claims 2 GiB: nothing may be reserved for it.
    std::vector<std::uint8_t> lyingChunkLength = png;
    putBigEndian(lyingChunkLength, 33, 0x7FFFFFF0u);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'<', 'h', 't', 'm', 'l', '>'}},
        {"truncated png", truncated},
        {"header only", headerOnly},
        {"wrong magic", wrongMagic},
        {"corrupt data", badCrcData},
        {"truncated jpeg", truncatedJpeg},
        {"lying chunk length", lyingChunkLength},
    };
    // Both ways into the codec must fail for each case. The error string is created anew every
    // time, so a message left by an earlier case cannot satisfy the check.
    for (const auto& c : cases) {
        const DecodedImage image = codec.decode(c.bytes);
        EXPECT_FALSE(image.ok()) << c.name;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
        std::string error;
        EXPECT_EQ(codec.decodeTexture(c.bytes, &error), nullptr) << c.name;
        EXPECT_NE(error, "") << c.name;
    }
}

// Offset of the first segment with `marker` (FF marker) of a JPEG.
std::size_t firstSegment(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
    // Starts behind the two bytes of the start-of-image marker. No hit can therefore be at offset
    // 0, which leaves 0 free to mean that nothing was found.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
            return i;
    }
    return 0;
}

TEST_F(ImageCodecTest, LyingJpegHuffmanTablesAreRefusedWhereverTheyStand) {
    const std::vector<std::uint8_t> jpeg = jpegOf(16, 16);
    const std::size_t dht = firstSegment(jpeg, 0xC4);
    ASSERT_NE(dht, 0u);
    ASSERT_TRUE(codec.decode(jpeg).ok());
    // Counts follow the marker, the length and the table class byte.
    const std::size_t counts = dht + 5;

    // A table lists 16 counts, one per code length from 1 to 16 bits. Setting the last two to 255
    // claims at least 510 codes, more than the 256 different symbols a byte can name.
    std::vector<std::uint8_t> tooManyCodes = jpeg;
    tooManyCodes[counts + 15] = 255;
    tooManyCodes[counts + 14] = 255;
    std::vector<std::uint8_t> pastItsSegment = jpeg;
    // Claims 40 more symbols than were written for this table, so bytes that are not its own would
    // be read as symbols.
    pastItsSegment[counts + 15] = static_cast<std::uint8_t>(pastItsSegment[counts + 15] + 40);
    // A table segment after the picture's scan is read by the decoder as well.
    std::vector<std::uint8_t> afterTheScan = jpeg;
    // Length 0x13 is 19: two length bytes, the class byte and 16 counts. The counts then promise
    // 16 * 255 = 4080 symbols with no byte left for them. The segment goes in front of the
    // two-byte end marker.
    std::vector<std::uint8_t> badSegment = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    badSegment.insert(badSegment.end(), 16, 0xFF);
    afterTheScan.insert(afterTheScan.end() - 2, badSegment.begin(), badSegment.end());

    // Fill bytes before a stuffed zero are scan data, not the start of a marker.
    std::vector<std::uint8_t> afterFillBytes = afterTheScan;
    const std::size_t sos = firstSegment(afterFillBytes, 0xDA);
    ASSERT_NE(sos, 0u);
    // A segment's length includes its own two bytes but not the marker, so marker start + 2 +
    // length is the first byte of scan data. A scan header for three components has length 12,
    // which puts the data at sos + 14.
    const std::size_t scanData = sos + 2 + (afterFillBytes[sos + 2] << 8 | afterFillBytes[sos + 3]);
    // The bad table still stands behind the scan, so a check that stops or loses its place at
    // these bytes would miss it.
    afterFillBytes.insert(afterFillBytes.begin() + static_cast<long>(scanData), {0xFF, 0xFF, 0x00});

    for (const auto* bytes : {&tooManyCodes, &pastItsSegment, &afterTheScan, &afterFillBytes}) {
        const DecodedImage image = codec.decode(*bytes);
        EXPECT_FALSE(image.ok());
        EXPECT_TRUE(image.rgba.empty());
        EXPECT_NE(image.error.find("Huffman"), std::string::npos) << image.error;
    }
    // Tables before the frame header are read with the header already.
    EXPECT_FALSE(codec.readInfo(tooManyCodes).ok());
    EXPECT_FALSE(codec.readInfo(pastItsSegment).ok());
}

TEST_F(ImageCodecTest, EmptyDataChunksDecodeLikeTheirAbsence) {
    const Texture2D source = gradient(5, 3);
    const std::vector<std::uint8_t> png = codec.encodePng(source);
    // An empty IDAT chunk (length 0, type, CRC of the type) before the first one and after it.
    const std::vector<std::uint8_t> empty = {0,   0,   0,    0,    'I',  'D',
                                             'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    std::vector<std::uint8_t> padded = png;
    // Offset 33 is the end of IHDR, and the last 12 bytes are the IEND chunk without data (4
    // length, 4 type, 4 CRC). Both insertions thus fall between whole chunks.
    padded.insert(padded.begin() + 33, empty.begin(), empty.end());
    padded.insert(padded.end() - 12, empty.begin(), empty.end());

    const DecodedImage plain = codec.decode(png);
    const DecodedImage decoded = codec.decode(padded);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.rgba, plain.rgba);
}

TEST_F(ImageCodecTest, OversizeDimensionsAreRefusedFromTheHeader) {
    const std::vector<std::uint8_t> png = codec.encodePng(gradient(4, 4));
    // The first two sizes exceed a side by one. 5000 x 5000 and 8192 x 8192 keep each side within
    // 8192, so it takes a limit on the total to refuse them: 5000 * 5000 * 4 is already
    // 100,000,000 bytes of RGBA.
    const struct {
        std::uint32_t width;
        std::uint32_t height;
    } sizes[] = {{8193, 16}, {16, 8193}, {5000, 5000}, {0x7FFFFFFF, 1}, {8192, 8192}};
    for (const auto& size : sizes) {
        std::vector<std::uint8_t> forged = png;
        // IHDR width and height sit at bytes 16 and 20, its CRC after the 13 bytes of data.
        putBigEndian(forged, 16, size.width);
        putBigEndian(forged, 20, size.height);
        // The CRC covers the type at byte 12 and the 13 data bytes, 17 in all. Without renewing it
        // the file could be refused for its checksum, and the size check would go untested.
        putBigEndian(forged, 29, crc32(&forged[12], 17));
        const ImageInfo info = codec.readInfo(forged);
        EXPECT_FALSE(info.ok()) << size.width << " x " << size.height;
        // Beyond what PNG allows the header itself is invalid; within it, the cap refuses.
        if (size.width < 100'000) {
            EXPECT_NE(info.error.find("too large"), std::string::npos) << info.error;
        }
        EXPECT_FALSE(codec.decode(forged).ok()) << size.width << " x " << size.height;
    }
}

TEST_F(ImageCodecTest, LimitsAreConfigurableAndLoadImageKeepsTheTextureOnFailure) {
    // 17 x 2 pixels need only 136 bytes, well under 16 * 16 * 4 = 1024, so it is the width of 17
    // against 16 that gets the picture refused.
    const PngJpegImageCodec small(ImageLimits{16, 16, 16 * 16 * 4});
    const std::vector<std::uint8_t> png = codec.encodePng(gradient(17, 2));
    EXPECT_FALSE(small.readInfo(png).ok());
    EXPECT_TRUE(codec.readInfo(png).ok());

    Texture2D texture(2, 2);
    texture.fill(Color::green());
    EXPECT_FALSE(codec.loadImage(texture, std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(texture.width(), 2);
    EXPECT_EQ(texture.getPixel(1, 1), Color::green());
    // A successful load resizes the texture in place, here from 2 x 2 to 17 x 2.
    EXPECT_TRUE(codec.loadImage(texture, png));
    EXPECT_EQ(texture.width(), 17);
}

// 4 x 3 pixels need 48 bytes and get 64: a buffer that is too large is refused as well, not cut to
// size. An empty picture agrees with its empty buffer but still encodes to nothing.
TEST_F(ImageCodecTest, EncodeRefusesInconsistentSizes) {
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    EXPECT_TRUE(codec.encodePng(4, 3, pixels).empty());
    EXPECT_TRUE(codec.encodePng(0, 0, {}).empty());
    EXPECT_FALSE(codec.encodePng(4, 4, pixels).empty());
}

}  // namespace
}  // namespace korvel
