/*
 * Reduces each path Assimp asks for to its last component and joins that to the folder through
 * safeChildPath. Exists and Open both go through confined, whose empty result means refused.
 */
#include "platform/assimp/folder_io_system.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace korvel {

std::string FolderIoSystem::confined(const char* file) const {
    std::string path = file ? file : "";
    // Done before filename(), which on POSIX systems splits only at slashes: `art\skin.png`
    // becomes `art/skin.png` and yields `skin.png`.
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto child = safeChildPath(folder_, std::filesystem::path(path).filename().string());
    return child ? child->string() : std::string();
}

bool FolderIoSystem::Exists(const char* file) const {
    const std::string path = confined(file);
    return !path.empty() && DefaultIOSystem::Exists(path.c_str());
}

Assimp::IOStream* FolderIoSystem::Open(const char* file, const char* mode) {
    // Models are only read.
    if (!mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'))
        return nullptr;
    const std::string path = confined(file);
    return path.empty() ? nullptr : DefaultIOSystem::Open(path.c_str(), mode);
}

}  // namespace korvel
