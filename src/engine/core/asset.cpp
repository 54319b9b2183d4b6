/*
 * Releases an asset's resources while it is still alive, then marks it dead.
 */
#include "engine/core/asset.h"

namespace korvel {

void Asset::destroy() {
    if (!alive())
        return;
    releaseResources();
    markDestroyed();
}

}  // namespace korvel
