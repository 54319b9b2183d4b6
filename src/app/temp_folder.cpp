/*
 * Makes a uniquely named folder on construction and deletes the whole tree on destruction.
 */
#include "app/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>

#include "platform/files.h"

namespace korvel {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path only after this
    // call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder in " +
                                 std::filesystem::temp_directory_path().string());
    path_ = pattern;
}

TempFolder::~TempFolder() {
    removeTree(path_);
}

}  // namespace korvel
