/*
 * Builds a small textured model, two stacked boxes, as a binary glTF file in memory. addBox
 * collects vertices and indices in a Mesh, append packs each array and the PNG into one binary
 * buffer and returns its offset, and those offsets go into the JSON that describes the buffer. The
 * header and the two chunks, JSON first, are written last because their lengths must be known.
 * Views and accessors refer to each other by position in their lists, so reordering one means
 * renumbering the others.
 */
#include "sample_content/glb_model.h"

#include <array>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace korvel::content {
namespace {

// Parallel arrays: each vertex has three floats in positions, three in normals and two in uvs, so
// all three must grow together.
struct Mesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::uint16_t> indices;
};

// An axis-aligned box from min to max, four vertices per face so each face has its own normal
// and the whole texture.
void addBox(Mesh& mesh, std::array<float, 3> min, std::array<float, 3> max) {
    struct Face {
        std::array<float, 3> normal;
        std::array<std::array<int, 3>, 4> corners;  // 0 = min, 1 = max per axis
    };
    // Seen from outside, the corners run counter-clockwise, which glTF takes as the front;
    // reversing a row would turn that face inside out.
    static constexpr std::array<Face, 6> kFaces = {{
        {{1, 0, 0}, {{{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}}},
        {{-1, 0, 0}, {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}}},
        {{0, 1, 0}, {{{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}}},
        {{0, -1, 0}, {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}},
        {{0, 0, 1}, {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}}},
        {{0, 0, -1}, {{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}}},
    }};
    // glTF puts v = 0 at the top of the image. The first two corners of each side face are the
    // lower ones and get v = 1, so the picture stands upright.
    static constexpr std::array<std::array<float, 2>, 4> kUv = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
    for (const Face& face : kFaces) {
        // Number of the face's first vertex, read before its corners are added. Indices are 16
        // bits wide, which limits a mesh to 65536 vertices; each box adds 24.
        const auto base = static_cast<std::uint16_t>(mesh.positions.size() / 3);
        for (std::size_t c = 0; c < 4; ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                mesh.positions.push_back(face.corners[c][axis] != 0 ? max[axis] : min[axis]);
                mesh.normals.push_back(face.normal[axis]);
            }
            mesh.uvs.push_back(kUv[c][0]);
            mesh.uvs.push_back(kUv[c][1]);
        }
        // Two triangles sharing the diagonal from corner 0 to corner 2. The second face has base 4
        // and gives 4, 5, 6, 4, 6, 7.
        for (const int i : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(static_cast<std::uint16_t>(base + i));
    }
}

void pad(std::vector<std::uint8_t>& bytes, std::uint8_t filler) {
    while (bytes.size() % 4 != 0)
        bytes.push_back(filler);
}

template <class T>
std::size_t append(std::vector<std::uint8_t>& buffer, const std::vector<T>& values) {
    // Aligns the start to four bytes, as glTF needs for float data. The offset is read after the
    // padding, so it points at the first real byte.
    pad(buffer, 0);
    const std::size_t offset = buffer.size();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    buffer.insert(buffer.end(), bytes, bytes + values.size() * sizeof(T));
    return offset;
}

// Writes the lowest byte first whatever the host's byte order: 0x46546C67 becomes 67 6C 54 46,
// which reads "glTF".
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> buildTotemGlb(const std::vector<std::uint8_t>& texturePng) {
    Mesh mesh;
    addBox(mesh, {-0.5f, 0.0f, -0.5f}, {0.5f, 0.15f, 0.5f});
    // Starts at 0.15, exactly where the base ends, so the column stands on it.
    addBox(mesh, {-0.3f, 0.15f, -0.3f}, {0.3f, 0.75f, 0.3f});

    std::vector<std::uint8_t> bin;
    // With 48 vertices and 72 indices the offsets are 0, 576, 1152 and 1536, and the image starts
    // at 1680.
    const std::size_t positions = append(bin, mesh.positions);
    const std::size_t normals = append(bin, mesh.normals);
    const std::size_t uvs = append(bin, mesh.uvs);
    const std::size_t indices = append(bin, mesh.indices);
    const std::size_t image = append(bin, texturePng);
    pad(bin, 0);

    const std::size_t vertexCount = mesh.positions.size() / 3;
    using nlohmann::ordered_json;
    const auto view = [](std::size_t offset, std::size_t length) {
        return ordered_json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    };
    const auto accessor = [](int bufferView, int componentType, std::size_t count,
                             const char* type) {
        return ordered_json{{"bufferView", bufferView},
                            {"componentType", componentType},
                            {"count", count},
                            {"type", type}};
    };
    ordered_json positionsAccessor = accessor(0, 5126, vertexCount, "VEC3");
    // glTF requires the bounds for positions. They are written by hand and must enclose both
    // boxes: the width comes from the base, the height of 0.75 from the column.
    positionsAccessor["min"] = {-0.5, 0.0, -0.5};
    positionsAccessor["max"] = {0.5, 0.75, 0.5};

    ordered_json primitive;
    primitive["attributes"] = {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}};
    primitive["indices"] = 3;
    primitive["material"] = 0;
    ordered_json meshJson;
    meshJson["name"] = "Totem";
    meshJson["primitives"] = ordered_json::array({primitive});
    ordered_json material;
    material["name"] = "TotemPaint";
    // The metallic factor is spelled out because glTF assumes 1.0 when it is absent.
    material["pbrMetallicRoughness"] = {
        {"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.8}};

    ordered_json gltf;
    gltf["asset"] = {{"version", "2.0"}, {"generator", "korvel-make-content"}};
    gltf["scene"] = 0;
    gltf["scenes"] = ordered_json::array({ordered_json{{"nodes", {0}}}});
    gltf["nodes"] = ordered_json::array({ordered_json{{"name", "Totem"}, {"mesh", 0}}});
    gltf["meshes"] = ordered_json::array({meshJson});
    gltf["materials"] = ordered_json::array({material});
    gltf["textures"] = ordered_json::array({ordered_json{{"source", 0}, {"sampler", 0}}});
    gltf["samplers"] =
        ordered_json::array({ordered_json{{"magFilter", 9729}, {"minFilter", 9987}}});
    gltf["images"] = ordered_json::array(
        {ordered_json{{"name", "totem_texture"}, {"bufferView", 4}, {"mimeType", "image/png"}}});
    gltf["buffers"] = ordered_json::array({ordered_json{{"byteLength", bin.size()}}});
    // The order fixes the view numbers used by the accessors and the image: 0 positions, 1
    // normals, 2 uvs, 3 indices, 4 texture. Lengths count real data only, without padding: 12
    // bytes for three floats, 8 for two, 2 per index.
    gltf["bufferViews"] =
        ordered_json::array({view(positions, vertexCount * 12), view(normals, vertexCount * 12),
                             view(uvs, vertexCount * 8), view(indices, mesh.indices.size() * 2),
                             view(image, texturePng.size())});
    gltf["accessors"] = ordered_json::array(
        {positionsAccessor, accessor(1, 5126, vertexCount, "VEC3"),
         accessor(2, 5126, vertexCount, "VEC2"), accessor(3, 5123, mesh.indices.size(), "SCALAR")});
    const std::string text = gltf.dump();
    std::vector<std::uint8_t> json(text.begin(), text.end());
    // The JSON chunk must be padded with spaces, the binary one with zeros. It happens before any
    // length is written, so the lengths below include the padding.
    pad(json, ' ');

    std::vector<std::uint8_t> out;
    appendU32(out, 0x46546C67);  // "glTF"
    appendU32(out, 2);
    // Total file length: the 12-byte header, then an 8-byte chunk header in front of each of the
    // two chunks.
    appendU32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    appendU32(out, static_cast<std::uint32_t>(json.size()));
    appendU32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    appendU32(out, static_cast<std::uint32_t>(bin.size()));
    appendU32(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

}  // namespace korvel::content
