#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::testing {

// Small models written by the tests.

// A unit cube as a Wavefront OBJ with normals and texture coordinates (24 distinct vertices, 12
// triangles), its material library "cube.mtl" (diffuse 0.8 0.2 0.1) and, with `texture`, a 2x2
// PNG "cube.png" as its diffuse map.
void writeObjCube(const std::filesystem::path& folder, bool texture);

// A glTF 2.0 text file with one triangle node "Blade" under a node "Rotor", a blended material
// of base colour (0, 1, 0, 0.5) and an animation "Spin" turning "Rotor" about y over 2 s.
void writeAnimatedGltf(const std::filesystem::path& file);

// A glTF 2.0 text file with a triangle "Skin" bound to two joints "Root" and "Tip" (one vertex
// on each, the third shared half and half).
void writeSkinnedGltf(const std::filesystem::path& file);

// The textured cube of writeObjCube as a text FBX "cube.fbx" with its picture embedded as the
// base64 `Content` of its video clip (no picture file beside it), after `commentLines` comment
// lines. `split` cuts the content into two strings, the second one padded with five "=".
// False when the export failed.
bool writeFbxWithEmbeddedPicture(const std::filesystem::path& folder, int commentLines, bool split);

// A glTF 2.0 text file of `depth` nodes, each the only child of the one before, the last one
// holding a triangle.
void writeNestedGltf(const std::filesystem::path& file, int depth);

// A Wavefront OBJ "quads.obj" of one quad per picture file name, each with a material of its
// own mapping that picture ("quads.mtl").
void writeObjWithTextures(const std::filesystem::path& folder,
                          const std::vector<std::string>& pictures);

// Runs `assimp export` to convert a model to another format: by the output's extension, or by
// Assimp's format id ("fbxa" for text FBX) when given.
bool assimpExport(const std::filesystem::path& from, const std::filesystem::path& to,
                  const std::string& format = {});

}  // namespace korvel::testing
