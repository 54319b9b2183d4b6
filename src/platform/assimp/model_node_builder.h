#pragma once

#include <string>

#include "platform/assimp/model_description.h"
#include "platform/model_importer.h"

namespace korvel {

class Node;
class World;

// Builds engine objects from a read model, on the main thread: a node per model node with its
// transform, a mesh renderer (skinned when the mesh has bones) per mesh on materials of the
// "Standard" shader, textures, and an Animation with one clip per model animation. Behaviours
// awake once the whole tree exists. Returns the root, a new top node of the scene. The textures'
// pixels move out of `model`.
Node& buildModelNodes(World& world, ModelDescription& model, const std::string& name,
                      const ModelImportOptions& options);

}  // namespace korvel
