/*
 * Follows a model file from disk to nodes in a running world. The first tests hand a file to the
 * reader and look at the plain description it returns, or at its error text. The later ones start
 * loadAsync, step a test world until the callback has run and then inspect the components hanging
 * on the returned root. Files are written into a temporary folder that lives as long as its test,
 * so a helper has to write a model before it is read. The last part passes text FBX bytes straight
 * to repairFbxTextContent, which changes the buffer in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/animation/animation.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "media/media_tools.h"
#include "media/model_files.h"
#include "platform/assimp/assimp_model_importer.h"
#include "platform/assimp/assimp_model_reader.h"
#include "platform/assimp/model_format.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "platform/temp_folder.h"
#include "support/test_world.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TestWorld;

// Shared by the plain reader tests and, through BadModel, by the parameterised error cases, so
// both read with the same codec and a fresh folder per test.
class ModelReadTest : public ::testing::Test {
  protected:
    // Builds a reader for one call, which lets a test change the limits between reads. The reader
    // is gone when this returns, so the result must not depend on it. `{}` leaves the limits at
    // the defaults of ModelLimits.
    ModelReadResult read(const fs::path& file, ModelLimits limits = {}) const {
        return AssimpModelReader(codec, limits).read(file);
    }

    PngJpegImageCodec codec;
    TempFolder folder;
};

// The expected numbers follow from the cube: 6 faces with 4 corners give 24 vertices, as corners
// with different normals cannot be shared, and 12 triangles with 3 indices give 36.
TEST_F(ModelReadTest, AnObjCubeWithItsMaterialAndTexture) {
    testing::writeObjCube(folder.path(), true);
    const ModelReadResult result = read(folder / "cube.obj");
    ASSERT_TRUE(result.ok()) << result.error;
    const ModelDescription& model = *result.model;
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.vertexCount(), 24u);
    EXPECT_EQ(model.meshes[0].triangles.size(), 36u);
    const ModelMaterial& material =
        model.materials[static_cast<std::size_t>(model.meshes[0].material)];
    EXPECT_EQ(material.name, "Brick");
    EXPECT_NEAR(material.baseColor.r, 0.8f, 1e-6);
    EXPECT_NEAR(material.baseColor.g, 0.2f, 1e-6);
    EXPECT_FALSE(material.transparent);
    // Texture indices are signed. The cast in the next statement would turn a negative one into a
    // huge offset, so the test stops here instead of reading past the list.
    ASSERT_GE(material.texture, 0);
    const ModelTexture& texture = model.textures[static_cast<std::size_t>(material.texture)];
    EXPECT_EQ(texture.width, 2);
    // 2 x 2 pixels with 4 bytes each make 16.
    EXPECT_EQ(texture.rgba.size(), 16u);
}

// The same cube goes through two other formats and must keep its 24 vertices. The first file holds
// binary glTF under an FBX name, so a reader choosing by extension would fail on it.
TEST_F(ModelReadTest, TheFormatComesFromTheContentNotTheName) {
    testing::writeObjCube(folder.path(), false);
    ASSERT_TRUE(testing::assimpExport(folder / "cube.obj", folder / "cube.glb"));
    fs::rename(folder / "cube.glb", folder / "download.fbx");
    const ModelReadResult glb = read(folder / "download.fbx");
    ASSERT_TRUE(glb.ok()) << glb.error;
    EXPECT_EQ(glb.model->vertexCount(), 24u);

    // Assimp 5.2 cannot read back its own binary FBX; its text FBX is a real one.
    ASSERT_TRUE(testing::assimpExport(folder / "cube.obj", folder / "real.fbx", "fbxa"));
    const ModelReadResult fbx = read(folder / "real.fbx");
    ASSERT_TRUE(fbx.ok()) << fbx.error;
    EXPECT_EQ(fbx.model->vertexCount(), 24u);
    const int material = fbx.model->meshes.at(0).material;
    ASSERT_GE(material, 0);
    // The colour has passed through an extra export to text FBX, hence a tolerance of 1e-3 instead
    // of the 1e-6 used for the OBJ file.
    EXPECT_NEAR(fbx.model->materials[static_cast<std::size_t>(material)].baseColor.r, 0.8f, 1e-3);
}

// Node names are collected in the order of `model.nodes`, so a position found in `names` is also
// the index of that node.
TEST_F(ModelReadTest, AnAnimatedGltfKeepsItsNodesMaterialAndAnimation) {
    testing::writeAnimatedGltf(folder / "rotor.gltf");
    const ModelReadResult result = read(folder / "rotor.gltf");
    ASSERT_TRUE(result.ok()) << result.error;
    const ModelDescription& model = *result.model;
    std::vector<std::string> names;
    for (const ModelNode& node : model.nodes)
        names.push_back(node.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Rotor"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Blade"), names.end());
    EXPECT_EQ(model.vertexCount(), 3u);
    ASSERT_EQ(model.meshes.size(), 1u);
    const ModelMaterial& glass =
        model.materials.at(static_cast<std::size_t>(model.meshes[0].material));
    EXPECT_EQ(glass.name, "Glass");
    EXPECT_TRUE(glass.transparent);
    EXPECT_NEAR(glass.baseColor.g, 1.0f, 1e-6);
    EXPECT_NEAR(glass.baseColor.a, 0.5f, 1e-6);
    // The right-handed file is mirrored along x into the engine's left-handed space, with the
    // triangle's winding turned so that its front stays in front.
    const auto rotor = std::find(names.begin(), names.end(), "Rotor") - names.begin();
    // The mirroring negates x alone, so a position without an x part stays as it is; the vertex
    // checked below is the one that shows the change of sign.
    EXPECT_EQ(model.nodes[static_cast<std::size_t>(rotor)].position, Vector3(0, 2, 0));
    const ModelMesh& blade = model.meshes[0];
    ASSERT_EQ(blade.vertices.size(), 3u);
    EXPECT_EQ(blade.vertices[1], Vector3(-1, 0, 0));
    // Mirroring reverses the winding, and swapping the last two corners, 0 1 2 to 0 2 1, turns it
    // back. The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(blade.triangles, (std::vector<int>{0, 2, 1}));
    ASSERT_EQ(model.animations.size(), 1u);
    EXPECT_EQ(model.animations[0].name, "Spin");
    EXPECT_NEAR(model.animations[0].duration, 2.0f, 1e-4);
}

// One way to make a read fail. `name` becomes part of the GoogleTest name, so it must be unique in
// the list and made of letters, digits or underscores.
struct BadModelCase {
    const char* name;
    // Prepares the given folder and returns the path to read. The file need not exist: the
    // "Missing" case returns a path it never wrote.
    std::function<fs::path(const fs::path&)> write;
    ModelLimits limits;
    // Must occur somewhere in the error; the rest of the message is free to change.
    std::string fragment;
};

class BadModel : public ModelReadTest, public ::testing::WithParamInterface<BadModelCase> {};

TEST_P(BadModel, GivesAClearError) {
    const fs::path file = GetParam().write(folder.path());
    const ModelReadResult result = read(file, GetParam().limits);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find(GetParam().fragment), std::string::npos) << result.error;
}

// Lowers three limits and leaves the others at their defaults. `texture` is a side length in
// pixels, not a byte count.
ModelLimits limited(std::size_t vertices, std::uintmax_t bytes, int texture) {
    ModelLimits limits;
    limits.maxVertices = vertices;
    limits.maxFileBytes = bytes;
    limits.maxTextureSize = texture;
    return limits;
}

// Has the signature of BadModelCase::write, so the table can name it directly. It writes the
// textured cube because the texture limit needs a picture to refuse.
fs::path cube(const fs::path& folder) {
    testing::writeObjCube(folder, true);
    return folder / "cube.obj";
}

// The three limit cases share one cube and put a single limit below it: 10 vertices against 24, 64
// bytes against the OBJ file, 1 pixel against a picture 2 wide. The other two limits stay roomy,
// so the error can be traced to the one meant.
INSTANTIATE_TEST_SUITE_P(
    Causes, BadModel,
    ::testing::Values(
        BadModelCase{"Corrupt",
                     [](const fs::path& f) {
                         testing::writeText(f / "model.fbx", "Kaydara FBX Binary  \x1a garbage");
                         return f / "model.fbx";
                     },
                     {},
                     "cannot read the model"},
        BadModelCase{"PictureUnderAModelName",
                     [](const fs::path& f) {
                         // Called for the picture it leaves behind; the returned OBJ path is not
                         // used. The rename then puts PNG bytes under a model's extension.
                         cube(f);
                         fs::rename(f / "cube.png", f / "cube.fbx");
                         return f / "cube.fbx";
                     },
                     {},
                     "cannot read the model \"cube.fbx\""},
        BadModelCase{
            "Missing", [](const fs::path& f) { return f / "none.fbx"; }, {}, "no model file"},
        BadModelCase{"TooManyVertices", cube, limited(10, 1 << 20, 64),
                     "24 vertices, more than the limit of 10"},
        BadModelCase{"FileTooLarge", cube, limited(1000, 64, 64), "larger than the limit of 64"},
        BadModelCase{"TextureTooLarge", cube, limited(1000, 1 << 20, 1),
                     "larger than the limit of 1 pixels"}),
    [](const auto& info) { return info.param.name; });

// The OBJ names a library one folder up. The load must still succeed, since a library that is not
// read costs the model its material values and not its triangle; the green of 0.9 would betray
// that the file was opened.
TEST_F(ModelReadTest, AModelOnlyReadsFilesOfItsOwnFolder) {
    const fs::path inner = folder / "model";
    fs::create_directories(inner);
    testing::writeText(folder / "secret.mtl", "newmtl Brick\nKd 0.1 0.9 0.1\n");
    testing::writeText(inner / "cube.obj",
                       "mtllib ../secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Brick\nf 1 2 3\n");
    const ModelReadResult result = read(inner / "cube.obj");
    ASSERT_TRUE(result.ok()) << result.error;
    for (const ModelMaterial& m : result.model->materials)
        EXPECT_NE(m.baseColor.g, 0.9f) << "the material library outside the folder was read";
}

// Runs the importer inside a test world. Members are destroyed in reverse order, so the importer
// goes before the codec and the world it was constructed with; keep it declared after both.
class ModelImporterTest : public ::testing::Test {
  protected:
    ModelImporterTest() : importer(w.world(), codec) { w->setService<ModelImporter>(&importer); }

    // Turns the asynchronous load into a blocking one: it starts the load, steps the world until
    // the callback has run and returns the root, or null with the reason in `error`. The callback
    // writes to locals of this call, which is why it waits here.
    Node* load(const fs::path& file, ModelImportOptions options = {}) {
        bool done = false;
        Node* root = nullptr;
        error.clear();
        importer.loadAsync(file, options, [&](Node* loaded, const std::string& message) {
            done = true;
            root = loaded;
            error = message;
        });
        // Callers may rely on loadAsync returning before the callback runs, even when the file is
        // bad, so this is checked on every load made through the helper.
        EXPECT_FALSE(done) << "never reported within the call";
        EXPECT_TRUE(w.stepUntilReported([&] { return done; }));
        return root;
    }

    TestWorld w;
    PngJpegImageCodec codec;
    AssimpModelImporter importer;
    TempFolder folder;
    std::string error;
};

TEST_F(ModelImporterTest, BuildsNodesMeshesMaterialsAndAPlayingAnimation) {
    testing::writeAnimatedGltf(folder / "rotor.gltf");
    Node* root = load(folder / "rotor.gltf");
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->parent(), nullptr);
    Node* blade = root->findInDescendants("Blade");
    ASSERT_NE(blade, nullptr);
    auto* renderer = blade->getComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(blade->getComponent<MeshFilter>()->sharedMesh->vertices.size(), 3u);
    const auto material = renderer->sharedMaterial();
    EXPECT_EQ(material->shader()->name(), "Standard");
    EXPECT_EQ(material->color(), Color(0, 1, 0, 0.5f));
    EXPECT_EQ(material->renderQueue(), 3000);
    auto* animation = root->getComponent<Animation>();
    ASSERT_NE(animation, nullptr);
    // The state exists as soon as the load is reported, while playback is checked after one more
    // step of the world.
    EXPECT_NE(animation->state("Spin"), nullptr);
    w.step();
    EXPECT_TRUE(animation->isPlaying("Spin"));
}

TEST_F(ModelImporterTest, ASkinnedMeshFollowsItsBones) {
    testing::writeSkinnedGltf(folder / "skin.gltf");
    Node* root = load(folder / "skin.gltf");
    ASSERT_NE(root, nullptr) << error;
    auto* skinned = root->getComponentInChildren<SkinnedMeshRenderer>();
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(skinned->sharedMesh, nullptr);
    // One weight entry belongs to each of the 3 vertices, and one bind pose to each of the 2
    // bones, in the order of `bones()`.
    EXPECT_EQ(skinned->sharedMesh->boneWeights.size(), 3u);
    EXPECT_EQ(skinned->sharedMesh->bindposes.size(), 2u);
    const std::vector<Node*> bones = skinned->bones();
    ASSERT_EQ(bones.size(), 2u);
    ASSERT_NE(bones[0], nullptr);
    ASSERT_NE(bones[1], nullptr);
    EXPECT_EQ(bones[0]->name(), "Root");
    EXPECT_EQ(bones[1]->name(), "Tip");
    // Moving the tip bone moves the vertex bound to it alone.
    Mesh before;
    skinned->bakeMesh(before);
    // Adding to the current position keeps the bone's own offset, so the pose differs from the
    // first bake by exactly one unit along y.
    bones[1]->transform().setLocalPosition(bones[1]->transform().localPosition() +
                                           Vector3(0, 1, 0));
    Mesh after;
    skinned->bakeMesh(after);
    ASSERT_EQ(after.vertices.size(), 3u);
    int moved = 0;
    // The vertex on the tip moves by 1, the shared one by 0.5 and the one on the root by 0. A
    // threshold of 0.25 lies between the last two, which gives a count of 2.
    for (std::size_t i = 0; i < 3; ++i)
        moved += (after.vertices[i] - before.vertices[i]).magnitude() > 0.25f ? 1 : 0;
    EXPECT_EQ(moved, 2) << "the tip's vertex fully, the shared one half";
}

TEST_F(ModelImporterTest, ATexturedCubeGetsItsTexture) {
    testing::writeObjCube(folder.path(), true);
    Node* root = load(folder / "cube.obj");
    ASSERT_NE(root, nullptr) << error;
    auto* renderer = root->getComponentInChildren<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    const auto texture = renderer->sharedMaterial()->mainTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 2);
}

TEST_F(ModelImporterTest, AFailedLoadReportsNoNodeAndTheError) {
    testing::writeText(folder / "broken.fbx", "not a model at all");
    EXPECT_EQ(load(folder / "broken.fbx"), nullptr);
    EXPECT_NE(error.find("cannot read the model"), std::string::npos) << error;
}

// Live counts are taken first and compared at the end, so assets that existed before the test do
// not matter. 200 cubes are loaded and destroyed; one mesh, texture or material kept per load
// would show as a surplus of 200.
TEST_F(ModelImporterTest, LoadsAndDestructionsLeaveNoAssetBehind) {
    testing::writeObjCube(folder.path(), true);
    const std::size_t meshes = Mesh::liveCount();
    const std::size_t textures = Texture2D::liveCount();
    const std::size_t materials = Material::liveCount();
    // Twenty loads at a time, so that the worker does not wait for a frame between two.
    for (int batch = 0; batch < 10; ++batch) {
        std::vector<Node*> roots;
        for (int i = 0; i < 20; ++i) {
            importer.loadAsync(folder / "cube.obj", {},
                               [&](Node* root, const std::string& message) {
                                   roots.push_back(root);
                                   error = message;
                               });
        }
        // The list belongs to this batch and the callbacks write to it by reference, so all 20
        // must have reported before the batch ends.
        ASSERT_TRUE(w.stepUntilReported([&] { return roots.size() == 20; }));
        for (Node* root : roots) {
            ASSERT_NE(root, nullptr) << error;
            // Destroys the node at once, so the counts can be compared without another step.
            w->destroyImmediate(*root);
        }
    }
    EXPECT_EQ(Mesh::liveCount(), meshes);
    EXPECT_EQ(Texture2D::liveCount(), textures);
    EXPECT_EQ(Material::liveCount(), materials);
}

// The inner block destroys the importer right after the load has started, while world, codec,
// folder and flag live on. The three steps afterwards give a late report its chance to arrive.
TEST(ModelImporterLifetime, ALoadStillRunningWhenTheImporterGoesIsNeverReported) {
    TestWorld w;
    PngJpegImageCodec codec;
    TempFolder folder;
    testing::writeObjCube(folder.path(), false);
    bool reported = false;
    {
        AssimpModelImporter importer(w.world(), codec);
        importer.loadAsync(folder / "cube.obj", {},
                           [&](Node*, const std::string&) { reported = true; });
    }
    w.step(3);
    EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// `repaired` is the expected buffer when `valid` is true and is ignored otherwise.
struct FbxContentCase {
    std::string text;
    bool valid;
    std::string repaired;
};

// Padding must fill the data characters up to a multiple of 4: QUJD needs none, QUI gets one "=",
// QQ gets two. A single character cannot form a byte and a "=" between data is no padding, so both
// are refused, as is a string without its closing quote. The word Content inside a quoted name or
// behind a semicolon is not an entry and stays untouched.
TEST(FbxTextContent, EmbeddedFilesGetTheirPaddingRightOrAreRefused) {
    for (const FbxContentCase& c : {
             FbxContentCase{"Content: \"QUJD====\"\nX: 1", true, "Content: \"QUJD\"\nX: 1"},
             FbxContentCase{"A Content: \"QUI=\" B: 1 Content: \"QQ\"", true,
                            "A Content: \"QUI=\" B: 1 Content: \"QQ==\""},
             FbxContentCase{"Content: , \"QUJD\",\n \"QQ=====\"\n}", true,
                            "Content: , \"QUJD\",\n \"QQ==\"\n}"},
             FbxContentCase{"Content: \"QQ\" ; note\n \"QUI\"}", true,
                            "Content: \"QQ==\" ; note\n \"QUI=\"}"},
             FbxContentCase{"Name: \"Content: x\" ; Content: \"Q\"\n", true,
                            "Name: \"Content: x\" ; Content: \"Q\"\n"},
             FbxContentCase{"Content: \"QUJD\"\nX", false, ""},
             FbxContentCase{"Content: \"QUJD\", 12", false, ""},
             FbxContentCase{"no embedded file", true, "no embedded file"},
             FbxContentCase{"Content: \"QU=JD\"", false, ""},
             FbxContentCase{"Content: \"Q\"", false, ""},
             FbxContentCase{"Content: \"QUJD", false, ""},
         }) {
        // The repair may shorten the buffer, as with QUJD====, or lengthen it, as with QQ, so it
        // works on a vector of its own and not on the case's text.
        std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(repairFbxTextContent(bytes), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.repaired);
        }
    }
}

}  // namespace
}  // namespace korvel
