/*
 * Writes small model files for tests: a cube and textured quads as OBJ, animated, skinned and
 * deeply nested glTF, and an FBX with a picture inside. The glTF writers pack their numbers into
 * one byte buffer, encode it as base64 and place it in the JSON as a data URI, so each is a single
 * file. Their byte offsets are written by hand in the JSON and must match the order and size of
 * the appended data. The FBX starts from the OBJ cube, is converted by the assimp command and then
 * edited as text.
 */
#include "media/model_files.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/media_tools.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace korvel::testing {
namespace {

// Turns each three bytes into four digits of 6 bits and fills an incomplete last group with '='.
// The single byte 255 gives the values 63 and 48 and then two fillers: "/w==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t n = (a << 16) | (b << 8) | c;
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Appends the raw bytes of each value in the machine's own order; glTF buffers are little-endian,
// so this relies on a little-endian host. Callers name T explicitly because it fixes the width of
// each element, which a list of plain integers would otherwise make int.
template <class T>
void append(std::vector<std::uint8_t>& out, std::initializer_list<T> values) {
    for (const T v : values) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        out.insert(out.end(), raw, raw + sizeof(T));
    }
}

}  // namespace

void writeObjCube(const std::filesystem::path& folder, bool texture) {
    // Face corners are position/texture/normal, counted from 1. The corners run counter-clockwise
    // seen from outside, in agreement with the stated normals: 1, 4, 3 on the first face turn
    // towards -z. The eight positions are shared by the faces, but each face has its own normal,
    // so an importer needs 24 distinct vertices.
    writeText(folder / "cube.obj",
              "mtllib cube.mtl\n"
              "o Cube\n"
              "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
              "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
              "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n"
              "usemtl Brick\n"
              "f 1/1/1 4/4/1 3/3/1 2/2/1\n"
              "f 5/1/2 6/2/2 7/3/2 8/4/2\n"
              "f 1/1/3 5/2/3 8/3/3 4/4/3\n"
              "f 2/1/4 3/4/4 7/3/4 6/2/4\n"
              "f 1/1/5 2/2/5 6/3/5 5/4/5\n"
              "f 4/1/6 8/4/6 7/3/6 3/2/6\n");
    // Without a texture the material has only its colour, and no picture file is written.
    writeText(folder / "cube.mtl",
              std::string("newmtl Brick\nKd 0.8 0.2 0.1\n") + (texture ? "map_Kd cube.png\n" : ""));
    if (texture) {
        // Red, green, blue and white, one pixel each, so a flipped picture or exchanged channels
        // can be told apart.
        const std::vector<std::uint8_t> rgba{255, 0, 0,   255, 0,   255, 0,   255,
                                             0,   0, 255, 255, 255, 255, 255, 255};
        const auto png = PngJpegImageCodec().encodePng(2, 2, rgba);
        writeFileAtomic(folder / "cube.png", png);
    }
}

void writeAnimatedGltf(const std::filesystem::path& file) {
    std::vector<std::uint8_t> buffer;
    append<float>(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});  // 36 bytes of positions
    // The fourth index is only padding: it moves the key times from byte 42 to byte 44, as floats
    // must start at a multiple of 4. The buffer view still states 6 bytes.
    append<std::uint16_t>(buffer, {0, 1, 2, 0});         // 6 bytes of indices and 2 of padding
    append<float>(buffer, {0, 2});                       // 8 bytes of key times
    // Two quaternions in x, y, z, w order: no rotation at 0 s and half a turn about the y axis at
    // 2 s.
    append<float>(buffer, {0, 0, 0, 1, 0, 1, 0, 0});     // 32 bytes of rotations
    // The views start at 0, 36, 44 and 52 and end at 84, the stated buffer length. The animation
    // turns the parent node, so the mesh on its child moves only through the hierarchy.
    const std::string json = R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Rotor", "children": [1], "translation": [0, 2, 0]},
            {"name": "Blade", "mesh": 0}],
  "meshes": [{"name": "Blade", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1,
                                               "material": 0}]}],
  "materials": [{"name": "Glass", "alphaMode": "BLEND",
                 "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 0.5]}}],
  "animations": [{"name": "Spin",
                  "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}],
                  "samplers": [{"input": 2, "output": 3, "interpolation": "LINEAR"}]}],
  "buffers": [{"byteLength": 84, "uri": "data:application/octet-stream;base64,)" +
                             base64(buffer) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                  {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                  {"buffer": 0, "byteOffset": 44, "byteLength": 8},
                  {"buffer": 0, "byteOffset": 52, "byteLength": 32}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]},
                {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
                {"bufferView": 2, "componentType": 5126, "count": 2, "type": "SCALAR",
                 "min": [0], "max": [2]},
                {"bufferView": 3, "componentType": 5126, "count": 2, "type": "VEC4"}]
})";
    writeText(file, json);
}

void writeSkinnedGltf(const std::filesystem::path& file) {
    std::vector<std::uint8_t> buffer;
    append<float>(buffer, {0, 0, 0, 0, 1, 0, 1, 0, 0});                      // 0: positions
    append<std::uint16_t>(buffer, {0, 1, 2, 0});                             // 36: indices
    // Joint numbers are positions in the skin's joint list, not node numbers: 0 is Root and 1 is
    // Tip. Each vertex has four slots, and unused ones have weight 0.
    append<std::uint8_t>(buffer, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});      // 44: joints
    // The first vertex follows Root, the second Tip, and the third both by half; each set of
    // weights adds up to 1.
    append<float>(buffer, {1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0});       // 56: weights
    // The matrices are stored by columns, so the translation is in the last four numbers. Tip
    // rests at y = 1 and its inverse moves by -1, which leaves the mesh unchanged in the rest
    // pose.
    append<float>(buffer, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,  // 104: inverse binds
                           1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
    const std::string json = R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Armature", "children": [1, 3]},
            {"name": "Root", "children": [2]},
            {"name": "Tip", "translation": [0, 1, 0]},
            {"name": "Skin", "mesh": 0, "skin": 0}],
  "skins": [{"joints": [1, 2], "inverseBindMatrices": 4}],
  "meshes": [{"name": "Skin", "primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 2,
                                                             "WEIGHTS_0": 3}, "indices": 1}]}],
  "buffers": [{"byteLength": 232, "uri": "data:application/octet-stream;base64,)" +
                             base64(buffer) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                  {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                  {"buffer": 0, "byteOffset": 44, "byteLength": 12},
                  {"buffer": 0, "byteOffset": 56, "byteLength": 48},
                  {"buffer": 0, "byteOffset": 104, "byteLength": 128}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]},
                {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
                {"bufferView": 2, "componentType": 5121, "count": 3, "type": "VEC4"},
                {"bufferView": 3, "componentType": 5126, "count": 3, "type": "VEC4"},
                {"bufferView": 4, "componentType": 5126, "count": 2, "type": "MAT4"}]
})";
    writeText(file, json);
}

bool writeFbxWithEmbeddedPicture(const std::filesystem::path& folder, int commentLines,
                                 bool split) {
    writeObjCube(folder, true);
    const auto png = readFileBytes(folder / "cube.png");
    // The picture is read and then removed, so that a later import can take it only from the FBX
    // content.
    std::filesystem::remove(folder / "cube.png");
    if (!png || !assimpExport(folder / "cube.obj", folder / "plain.fbx", "fbxa"))
        return false;
    std::string text = readText(folder / "plain.fbx");
    std::string content = base64(*png);
    // Removes the natural padding, since five '=' signs are added below whatever the picture's
    // length. A value of only '=' signs would become empty, because npos + 1 wraps to 0.
    content.erase(content.find_last_not_of('=') + 1);
    // The split form breaks the text after 40 digits, which is ten whole groups or 30 bytes, into
    // two quoted strings joined by a comma.
    const std::string value =
        split ? "\"" + content.substr(0, 40) + "\",\n\t\t\"" + content.substr(40) + "=====\""
              : "\"" + content + "=====\"";
    static const std::string kAnchor = "RelativeFilename: \"cube.png\"\n";
    // The content is placed directly after this line of the exporter's text; if the exporter
    // writes the line in another form, the function returns false instead of producing an FBX
    // without a picture.
    const std::size_t at = text.find(kAnchor);
    if (at == std::string::npos)
        return false;
    text.insert(at + kAnchor.size(), "\t\tContent: " + value + "\n");
    std::string comments;
    // Lines that start with ';' are comments in text FBX. They push the real beginning of the file
    // down by as many lines as the caller asks for.
    for (int i = 0; i < commentLines; ++i)
        comments += "; an exporter's note, line " + std::to_string(i) + "\n";
    writeText(folder / "cube.fbx", comments + text);
    return true;
}

void writeNestedGltf(const std::filesystem::path& file, int depth) {
    std::vector<std::uint8_t> buffer;
    append<float>(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    std::string nodes;
    // Builds a chain in which each node has the next as its only child and the last holds the
    // mesh. Depth 3 gives children [1], children [2], mesh 0. The depth must be at least 1,
    // because the scene refers to node 0.
    for (int i = 0; i < depth; ++i) {
        nodes += i ? "," : "";
        nodes += i + 1 < depth ? "{\"children\":[" + std::to_string(i + 1) + "]}" : "{\"mesh\":0}";
    }
    writeText(file, R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
  "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
  "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
                        base64(buffer) + R"("}],
  "bufferViews":[{"buffer":0,"byteLength":36}],
  "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
                "min":[0,0,0],"max":[1,1,0]}],
  "nodes":[)" + nodes + "]}");
}

// Writes one quad and one material for each entry of `pictures`. The names go into the material
// file as they are, and the pictures themselves are not created here.
void writeObjWithTextures(const std::filesystem::path& folder,
                          const std::vector<std::string>& pictures) {
    std::string obj = "mtllib quads.mtl\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    std::string mtl;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Quad i covers x from 2i to 2i + 1, which leaves a gap of one unit before the next.
        const std::string x = std::to_string(i * 2);
        const std::string right = std::to_string(i * 2 + 1);
        obj += "v " + x + " 0 0\nv " + right + " 0 0\nv " + right + " 1 0\nv " + x + " 1 0\n";
        obj += "usemtl M" + std::to_string(i) + "\nf";
        // Positions are numbered through the whole file, four to a quad, while the four texture
        // corners are shared: quad 1 becomes "f 5/1 6/2 7/3 8/4".
        for (int k = 0; k < 4; ++k)
            obj += " " + std::to_string(i * 4 + 1 + static_cast<std::size_t>(k)) + "/" +
                   std::to_string(k + 1);
        obj += "\n";
        mtl += "newmtl M" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd " + pictures[i] + "\n";
    }
    writeText(folder / "quads.obj", obj);
    writeText(folder / "quads.mtl", mtl);
}

bool assimpExport(const std::filesystem::path& from, const std::filesystem::path& to,
                  const std::string& format) {
    std::vector<std::string> command{"assimp", "export", from.string(), to.string()};
    // An empty format leaves the choice to assimp, which goes by the extension of `to`. Otherwise
    // the identifier is joined to the flag as one argument, such as "-ffbxa".
    if (!format.empty())
        command.push_back("-f" + format);
    // The exit status alone is not taken as proof: the output file must exist as well.
    return runTool(command) && std::filesystem::exists(to);
}

}  // namespace korvel::testing
