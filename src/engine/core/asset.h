#pragma once

#include <string>

#include "engine/scene/object.h"

namespace korvel {

// Base of textures, render textures, meshes, materials, sprites and audio clips.
//
// Ownership: assets are held through std::shared_ptr by whatever uses them (materials, renderers,
// raw images, players). Holders never dangle. `destroyImmediate(asset)` frees the asset's memory
// at once and marks it dead (alive() false, every Ref<> to it null) even while holders keep the
// empty object; drawing code skips dead assets. The last shared_ptr going away frees it too.
class Asset : public Object {
  public:
    Asset() = default;
    Asset(const Asset& other) : Object(other), name(other.name) {}

    std::string name;

    // Releases the memory and marks the asset dead; a second call does nothing.
    void destroy();

  protected:
    // Frees what the asset holds; called once, before it is marked dead.
    virtual void releaseResources() {}
};

inline void destroyImmediate(Asset& asset) {
    asset.destroy();
}

}  // namespace korvel
