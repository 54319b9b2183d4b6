/*
 * Keeps the shared list of model widgets in step with the selection; closing walks a copy of the
 * list, as a close may change the list itself.
 */
#include "widgets/face3d_manager.h"

#include <cstddef>

#include "widgets/content_widgets.h"

namespace korvel {

Face3DManager& Face3DManager::GetInstance() {
    static Face3DManager instance;
    return instance;
}

void Face3DManager::closeAll() {
    // A widget's close may touch the registry: walk a copy.
    for (const Ref<Click3D>& face : std::vector<Ref<Click3D>>(listFaces)) {
        if (face)
            face->close();
    }
    listFaces.clear();
    isFullscreen = false;
    selected = -1;
    isShowingContent = false;
}

void Face3DManager::select(int id) {
    selected = id;
    // An `id` that matches no index, such as -1, closes every live widget.
    const std::vector<Ref<Click3D>> faces = listFaces;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (static_cast<int>(i) != id && faces[i])
            faces[i]->close();
    }
}

}  // namespace korvel
