// Feeds arbitrary bytes to the model reader as a downloaded model file. Downloads are stored under
// a ".fbx" name whatever they hold, so the content sniffing picks the format (glTF binary, binary
// or text FBX); the first byte of the input picks another name the reader knows by extension
// (glTF text, OBJ, OFF, PLY) for the rest. A read must fail with an error or give a model within
// the limits whose indices all point inside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/assimp/assimp_model_reader.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Smaller than the product's limits so that each input reads quickly.
korvel::ModelLimits limits() {
    korvel::ModelLimits l;
    l.maxFileBytes = std::uintmax_t{4} << 20;
    l.maxVertices = 200'000;
    l.maxTextureSize = 1024;
    l.maxTextureBytes = std::size_t{16} << 20;
    l.maxNodeDepth = 200;
    return l;
}

const fs::path& folder() {
    static const fs::path made = [] {
        std::string name = (fs::temp_directory_path() / "korvel-model-fuzz-XXXXXX").string();
        check(::mkdtemp(name.data()) != nullptr);
        return fs::path(name);
    }();
    return made;
}

void checkModel(const korvel::ModelDescription& model, const korvel::ModelLimits& l) {
    check(!model.nodes.empty());
    check(model.vertexCount() <= l.maxVertices);
    for (const korvel::ModelNode& node : model.nodes) {
        for (const int child : node.children)
            check(child > 0 && static_cast<std::size_t>(child) < model.nodes.size());
        for (const int mesh : node.meshes)
            check(mesh >= 0 && static_cast<std::size_t>(mesh) < model.meshes.size());
    }
    for (const korvel::ModelMesh& mesh : model.meshes) {
        for (const int index : mesh.triangles)
            check(index >= 0 && static_cast<std::size_t>(index) < mesh.vertices.size());
        check(mesh.material < static_cast<int>(model.materials.size()));
    }
    std::size_t textureBytes = 0;
    for (const korvel::ModelTexture& texture : model.textures) {
        check(texture.width > 0 && texture.height > 0);
        check(texture.width <= l.maxTextureSize && texture.height <= l.maxTextureSize);
        check(texture.rgba.size() == static_cast<std::size_t>(texture.width) * texture.height * 4);
        textureBytes += texture.rgba.size();
    }
    check(textureBytes <= l.maxTextureBytes);
    for (const korvel::ModelMaterial& material : model.materials)
        check(material.texture < static_cast<int>(model.textures.size()));
}

}  // namespace

// Assimp 5.2's FBX parser leaks a few hundred bytes of tokens on some malformed files, inside the
// library; the leak checker leaves the library's own allocations aside and keeps watching ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<const char*, 5> kOtherNames{"model.gltf", "model.obj", "model.off",
                                                            "model.ply", "model.glb"};
    std::string name = "model.fbx";
    if (size > 0 && data[0] < kOtherNames.size()) {
        name = kOtherNames[data[0]];
        ++data;
        --size;
    }
    const fs::path file = folder() / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const korvel::PngJpegImageCodec codec;
    const korvel::ModelLimits l = limits();
    const korvel::ModelReadResult result = korvel::AssimpModelReader(codec, l).read(file);
    if (result.ok())
        checkModel(*result.model, l);
    else
        check(!result.error.empty());
    fs::remove(file);
    return 0;
}
