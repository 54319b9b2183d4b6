#pragma once

#include <vector>

#include "engine/scene/object.h"

namespace korvel {

class Click3D;

// The process-wide record of what widget content is shown in a fullscreen view, and of the 3D
// model widgets of the open marker. A plain object, not attached to any node; main thread only.
class Face3DManager {
  public:
    // The registry, created on first use.
    static Face3DManager& GetInstance();

    // Some widget content is shown fullscreen (image viewer, video player, 3D view).
    bool isShowingContent = false;
    std::vector<Ref<Click3D>> listFaces;
    // A 3D model is shown in the fullscreen 3D view.
    bool isFullscreen = false;
    int selected = 0;

    // Closes every widget of the list still alive, empties it and resets the flags.
    void closeAll();
    // Selects widget `id` and closes every other one.
    void select(int id);
    void clearAll() { listFaces.clear(); }
};

}  // namespace korvel
