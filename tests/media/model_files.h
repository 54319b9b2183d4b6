#pragma once

#include <filesystem>
#include <string>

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

// Runs `assimp export` to convert a model to another format: by the output's extension, or by
// Assimp's format id ("fbxa" for text FBX) when given.
bool assimpExport(const std::filesystem::path& from, const std::filesystem::path& to,
                  const std::string& format = {});

}  // namespace korvel::testing
