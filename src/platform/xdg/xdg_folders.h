#pragma once

#include "platform/app_folders.h"

namespace korvel {

// Folders after the XDG base directory rules: data in $XDG_DATA_HOME/korvel, cache in
// $XDG_CACHE_HOME/korvel, settings in $XDG_CONFIG_HOME/korvel/settings.json, contacts in
// $XDG_DATA_HOME/contacts/korvel, assets in "assets" beside the executable (or, installed, in
// "PREFIX/share/korvel/assets"). Unset or relative variables fall back to ~/.local/share,
// ~/.cache and ~/.config. Nothing is created.
AppFolders xdgAppFolders(const FolderOverrides& overrides = {});

// Creates the persistent data, cache and contacts folders (owner only). Logs and returns false
// on failure.
bool createAppFolders(const AppFolders& folders);

}  // namespace korvel
