/*
 * Feeds the reader files that are too deep, too large, falsely declared or only partly supported,
 * and checks that it refuses them with a telling error or loads what it can. A test writes its
 * files into a temporary folder, sets limits where the defaults do not suit it and reads; refusals
 * are recognised by a piece of the message. Limits are tried on both sides where the exact border
 * matters. Two tests pass the description on to buildModelNodes, which takes the pixel data out of
 * it, so anything needed from there has to be noted before the build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/animation/animation_clip.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "media/media_tools.h"
#include "media/model_files.h"
#include "platform/assimp/assimp_model_reader.h"
#include "platform/assimp/model_node_builder.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/temp_folder.h"
#include "support/log_capture.h"
#include "support/test_world.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Gives the tests a codec that both writes their pictures and decodes them for the reader, and a
// folder of their own.
class DownloadedModelTest : public ::testing::Test {
  protected:
    ModelReadResult read(const fs::path& file, ModelLimits limits = {}) const {
        return AssimpModelReader(codec, limits).read(file);
    }

    // Writes a square picture with all four channels at 200. Decoded it takes size x size x 4
    // bytes, so a size of 4 gives the 64 bytes on which the budget test counts.
    void writePng(const std::string& name, int size) const {
        const std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size) * 4, 200);
        writeFileAtomic(folder / name, codec.encodePng(size, size, rgba));
    }

    PngJpegImageCodec codec;
    TempFolder folder;
};

// The PNG chunk check sum.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // PNG starts the sum with all bits set and inverts it at the end; an empty span therefore
    // gives 0.
    std::uint32_t crc = 0xffffffffu;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        // Works off one bit per round, lowest first. `0u - (crc & 1u)` is all ones when the bit
        // shifted out is 1 and zero otherwise, so the polynomial is mixed in just for a set bit,
        // without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `commentLines` moves the embedded content further into the file, and `split` spreads it over two
// strings.
struct EmbeddedCase {
    const char* name;
    int commentLines;
    bool split;
};

class EmbeddedFbxPicture : public DownloadedModelTest,
                           public ::testing::WithParamInterface<EmbeddedCase> {};

// Assimp frees an over-padded embedded file twice: every string of every Content must be
// repaired, wherever the header starts.
TEST_P(EmbeddedFbxPicture, LoadsWithItsPicture) {
    // A failed export would leave no usable file to read, so the test stops here and does not
    // blame the reader.
    ASSERT_TRUE(testing::writeFbxWithEmbeddedPicture(folder.path(), GetParam().commentLines,
                                                     GetParam().split));
    const ModelReadResult result = read(folder / "cube.fbx");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.model->vertexCount(), 24u);
    ASSERT_EQ(result.model->textures.size(), 1u);
    EXPECT_EQ(result.model->textures[0].width, 2);
    EXPECT_EQ(result.model->textures[0].rgba.size(), 16u);
}

// Combines one or two strings with a header at the start or behind 500 comment lines, so a repair
// that handles just the first string, or looks just near the start of the file, fails a case.
INSTANTIATE_TEST_SUITE_P(Contents, EmbeddedFbxPicture,
                         ::testing::Values(EmbeddedCase{"OneString", 0, false},
                                           EmbeddedCase{"TwoStrings", 0, true},
                                           EmbeddedCase{"BehindComments", 500, false},
                                           EmbeddedCase{"TwoStringsBehindComments", 500, true}),
                         [](const auto& info) { return info.param.name; });

// Depth counts from 0 at the root, so a limit of 50 admits a chain of 51 nodes and refuses one of
// 52.
TEST_F(DownloadedModelTest, NodesNestedBeyondTheDepthLimitAreRefused) {
    ModelLimits limits;
    limits.maxNodeDepth = 50;
    testing::writeNestedGltf(folder / "deepest.gltf", 51);
    const ModelReadResult deepest = read(folder / "deepest.gltf", limits);
    ASSERT_TRUE(deepest.ok()) << deepest.error;
    EXPECT_EQ(deepest.model->nodes.size(), 51u);
    // Children are indices into the same `nodes` list; in a chain, node 49 points to node 50, the
    // last one.
    EXPECT_EQ(deepest.model->nodes[49].children, std::vector<int>{50});

    testing::writeNestedGltf(folder / "deeper.gltf", 52);
    const ModelReadResult deeper = read(folder / "deeper.gltf", limits);
    EXPECT_FALSE(deeper.ok());
    EXPECT_NE(deeper.error.find("nest deeper than the limit of 50"), std::string::npos)
        << deeper.error;

    // Read without limits of its own, so the message also pins the default depth of 1000.
    testing::writeNestedGltf(folder / "chain.gltf", 8000);
    const ModelReadResult chain = read(folder / "chain.gltf");
    EXPECT_FALSE(chain.ok());
    EXPECT_NE(chain.error.find("nest deeper than the limit of 1000"), std::string::npos)
        << chain.error;
}

// A chain of 1001 nodes reaches depth 1000, the deepest the default limit accepts. Building it
// must survive that depth and give the animation a path over the whole chain.
TEST_F(DownloadedModelTest, TheDeepestAcceptedTreeIsBuiltWithItsAnimationPath) {
    testing::writeNestedGltf(folder / "deep.gltf", 1001);
    ModelReadResult result = read(folder / "deep.gltf");
    ASSERT_TRUE(result.ok()) << result.error;
    ModelDescription& model = *result.model;
    // Channels find their node by name, so the last node gets one the channel can use. Node 1 is
    // the first below the root, and its name shows where the path begins.
    model.nodes[1000].name = "Tip";
    model.nodes[1].name = "Base";
    ModelAnimation animation;
    animation.name = "Nod";
    animation.duration = 1.0f;
    // A single key at time 0 is enough to produce one curve; the two other key lists stay empty.
    animation.channels.push_back({"Tip", {{0.0f, Vector3(0, 1, 0)}}, {}, {}});
    model.animations.push_back(animation);

    testing::TestWorld w;
    Node& root = buildModelNodes(w.world(), model, "deep", {});
    const Node* node = &root;
    int depth = 0;
    // Goes down in a loop and follows the first child, which is the sole one in a chain. `depth`
    // counts the steps between nodes, so it ends one below the number of nodes.
    while (node->transform().childCount() > 0) {
        node = &node->transform().child(0).node();
        ++depth;
    }
    EXPECT_EQ(depth, 1000);
    EXPECT_EQ(node->name(), "Tip");
    const auto* played = root.getComponent<Animation>();
    ASSERT_NE(played, nullptr);
    ASSERT_EQ(played->clip->curves().size(), 1u);
    const std::string& path = played->clip->curves()[0].path;
    EXPECT_TRUE(path.starts_with("Base/")) << path.substr(0, 40);
    EXPECT_TRUE(path.ends_with("/Tip"));
    // The path leaves out the root: the names of nodes 1 to 1000 are joined by 999 slashes.
    EXPECT_EQ(std::count(path.begin(), path.end(), '/'), 999);
}

// A 4 x 4 picture takes 64 bytes once decoded, so three need 192. A budget of exactly 192 is
// accepted and 191 is refused, which shows that the limit itself is still allowed.
TEST_F(DownloadedModelTest, TexturesBeyondTheTotalBudgetAreRefusedBeforeDecoding) {
    for (const char* name : {"a.png", "b.png", "c.png"})
        writePng(name, 4);
    testing::writeObjWithTextures(folder.path(), {"a.png", "b.png", "c.png"});
    ModelLimits limits;
    limits.maxTextureBytes = 3 * 64;
    const ModelReadResult fits = read(folder / "quads.obj", limits);
    ASSERT_TRUE(fits.ok()) << fits.error;
    EXPECT_EQ(fits.model->textures.size(), 3u);

    limits.maxTextureBytes = 3 * 64 - 1;
    const ModelReadResult over = read(folder / "quads.obj", limits);
    EXPECT_FALSE(over.ok());
    EXPECT_NE(over.error.find("textures take more than the limit of 191 bytes"), std::string::npos)
        << over.error;

    // A header announcing 4096 x 4096 pixels over a corrupt body: refused by its size, never
    // handed to the decoder.
    std::vector<std::uint8_t> png = codec.encodePng(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
    // Width and height are big-endian and start at bytes 16 and 20 of a PNG. 0x10 in the third
    // byte of four is 0x1000, or 4096.
    png[16] = 0, png[17] = 0, png[18] = 0x10, png[19] = 0;
    png[20] = 0, png[21] = 0, png[22] = 0x10, png[23] = 0;
    // The header chunk's sum covers its type and data, 4 + 13 = 17 bytes from offset 12. It has to
    // match the new size, or the picture could be refused for a bad sum instead of for its size.
    const std::uint32_t crc = crc32({png.data() + 12, 17});
    // Stores the sum at byte 29, right behind the 17 bytes it covers, highest byte first: the
    // shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i)
        png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    writeFileAtomic(folder / "a.png", png);
    // 32 MiB is ample for the two small pictures but only half of the 4096 x 4096 x 4 bytes, 64
    // MiB, that the header announces.
    limits.maxTextureBytes = std::size_t{32} << 20;
    const ModelReadResult announced = read(folder / "quads.obj", limits);
    EXPECT_FALSE(announced.ok());
    EXPECT_NE(announced.error.find("textures take more than the limit"), std::string::npos)
        << announced.error;
}

// The address of the pixels is noted before the build and compared afterwards. Moving a vector
// keeps its buffer, while a copy would have another address.
TEST_F(DownloadedModelTest, BuiltTexturesTakeThePixelsWithoutACopy) {
    writePng("a.png", 4);
    testing::writeObjWithTextures(folder.path(), {"a.png"});
    ModelReadResult result = read(folder / "quads.obj");
    ASSERT_TRUE(result.ok()) << result.error;
    const std::uint8_t* pixels = result.model->textures.at(0).rgba.data();
    testing::TestWorld w;
    Node& root = buildModelNodes(w.world(), *result.model, "quads", {});
    const auto* renderer = root.getComponentInChildren<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    // The material hands out a general texture pointer; the cast gives null for another kind of
    // texture, which the next check catches.
    const auto texture =
        std::dynamic_pointer_cast<Texture2D>(renderer->sharedMaterial()->mainTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->rawData().data(), pixels);
    // The build has taken the pixels, so the description no longer has them for a second build.
    EXPECT_TRUE(result.model->textures[0].rgba.empty());
}

// A file given as literal text together with a piece of the error it must cause. `file` carries
// the extension of the format.
struct DeclaredCase {
    const char* name;
    const char* file;
    // A std::string, because some cases contain zero bytes. Those are built with an explicit
    // length, as a plain literal would end at its first zero; change the length along with the
    // text.
    std::string text;
    std::string fragment;
};

class DeclaredCounts : public DownloadedModelTest,
                       public ::testing::WithParamInterface<DeclaredCase> {};

// Headers whose counts would make the importer allocate gigabytes are refused before import.
TEST_P(DeclaredCounts, AreRefusedBeforeImport) {
    testing::writeText(folder / GetParam().file, GetParam().text);
    const ModelReadResult result = read(folder / GetParam().file);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find(GetParam().fragment), std::string::npos) << result.error;
}

// A count may break the vertex limit or merely exceed what the file can hold: 500000 is under the
// limit of 1000000 but far too much for a few bytes. The 23-digit count does not fit 64 bits and
// must not wrap to a small number. In "chunk.glb" the total 0x1c is the true 28 bytes, so the
// chunk length is what fails: 70 20 70 6c read from the low byte up is 1819287664. Header lines
// are counted from 1.
INSTANTIATE_TEST_SUITE_P(
    Headers, DeclaredCounts,
    ::testing::Values(
        DeclaredCase{"OffBeyondTheVertexLimit", "big.off",
                     "OFF\n4000000000 4000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
                     "declares 4000000000 vertices, more than the limit of 1000000"},
        DeclaredCase{"OffFacesBeyondTheFile", "faces.off",
                     "# comment\nOFF\n3 900000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
                     "declares 900000000 faces, more than its"},
        DeclaredCase{"OffWithoutKeyword", "bare.off", "500000 1 0\n0 0 0\n",
                     "declares 500000 vertices, more than its"},
        DeclaredCase{"PlyBeyondTheVertexLimit", "big.ply",
                     "ply\nformat ascii 1.0\nelement vertex 99999999999999999999999\n"
                     "property float x\nend_header\n0\n",
                     "vertices, more than the limit"},
        DeclaredCase{"PlyFacesBeyondTheFile", "faces.ply",
                     "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                     "element face 70000000\nproperty list uchar int vertex_indices\n"
                     "end_header\n",
                     "declares 70000000 elements"},
        DeclaredCase{"OffCountRunningIntoOtherBytes", "run.off",
                     "OFF\n3 400000000\x01\x7f 0\n0 0 0\n1 0 0\n0 1 0\n",
                     "declares 400000000 faces"},
        DeclaredCase{"PlyHeaderWithoutEnd", "open.ply",
                     "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n",
                     "the PLY model's header has no end"},
        // The importer spins for ever over this one (found by fuzzing).
        DeclaredCase{"PlyGarbledPropertyLine", "garbled.ply",
                     std::string("ply\nformat binary_little_endian 1.0\nelement vertex 3\n"
                                 "property float xist uchar int vertex_indices\n"
                                 "\xd0\xed-\x01@`\x00\x00end_header\n",
                                 117),
                     "the PLY model's header is malformed at line 4"},
        // The importer allocated the declared chunk before reading it (found by fuzzing).
        DeclaredCase{"GlbChunkBeyondTheFile", "chunk.glb",
                     std::string("glTF\x02\x00\x00\x00\x1c\x00\x00\x00"
                                 "\x70\x20\x70\x6cJSON{\"asset\"",
                                 28),
                     "a chunk of the binary glTF model declares 1819287664 bytes"},
        DeclaredCase{"GlbLongerThanTheFile", "long.glb",
                     std::string("glTF\x02\x00\x00\x00\x70\x07\x00\x00", 12),
                     "the binary glTF model declares 1904 bytes, more than its 12"},
        DeclaredCase{"PlyEndInsideALine", "inside.ply",
                     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nx end_header\n0\n",
                     "the PLY model's header is malformed at line 5"}),
    [](const auto& info) { return info.param.name; });

// The counterpart of the refused PLY headers: a comment line, a list property and a first line
// ending in \r\n while the others end in \n must not count as malformed.
TEST_F(DownloadedModelTest, APlyOfTheFormatsOwnLinesLoads) {
    testing::writeText(folder / "tri.ply",
                       "ply\r\nformat ascii 1.0\ncomment made by hand\nelement vertex 3\n"
                       "property float x\nproperty float y\nproperty float z\nelement face 1\n"
                       "property list uchar int vertex_indices\nend_header\n"
                       "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const ModelReadResult result = read(folder / "tri.ply");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.model->vertexCount(), 3u);
}

// Guards the count checks against being too strict: 3 vertices and 1 face in a very short file are
// plausible and must load.
TEST_F(DownloadedModelTest, AnOffWithinItsCountsLoads) {
    testing::writeText(folder / "tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const ModelReadResult result = read(folder / "tri.off");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.model->vertexCount(), 3u);
}

// Pictures without a decoder leave their material plain, with a warning, like missing ones.
TEST_F(DownloadedModelTest, TgaAndBmpTexturesAreLeftOutWithAWarning) {
    // A 1x1 uncompressed true-colour TGA and a 1x1 24-bit BMP.
    std::vector<std::uint8_t> tga(18, 0);
    // Image type 2 is uncompressed true colour; bytes 12 and 14 are the low bytes of width and
    // height, and byte 16 is the bits per pixel.
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
    tga.insert(tga.end(), {10, 20, 30});
    // 58 bytes in total: 54 of headers, where the pixels start, and one row of 3 colour bytes
    // padded to 4, as BMP rows are.
    const std::vector<std::uint8_t> bmp{'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                        0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0,
                                        0,   0,   0,  0, 4, 0, 0, 0, 0, 0, 0,  0, 0, 0,  0,
                                        0,   0,   0,  0, 0, 0, 0, 0, 0, 1, 2,  3, 0};
    writeFileAtomic(folder / "wood.tga", tga);
    writeFileAtomic(folder / "stone.bmp", bmp);
    writePng("grass.png", 2);
    testing::writeObjWithTextures(folder.path(), {"wood.tga", "stone.bmp", "grass.png"});

    // Must exist before the read, since the warnings are written during it.
    testing::LogCapture log;
    const ModelReadResult result = read(folder / "quads.obj");
    ASSERT_TRUE(result.ok()) << result.error;
    // The PNG is the third picture of the model but the one texture kept, so texture indices count
    // the decoded pictures and not those the file names.
    ASSERT_EQ(result.model->textures.size(), 1u);
    EXPECT_EQ(result.model->textures[0].name, "grass.png");
    EXPECT_TRUE(log.contains(log::Level::Warning, "\"wood.tga\" is not a PNG or JPEG picture"))
        << log.text();
    EXPECT_TRUE(log.contains(log::Level::Warning, "\"stone.bmp\" is not a PNG or JPEG picture"))
        << log.text();
}

}  // namespace
}  // namespace korvel
