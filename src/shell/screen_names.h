#pragma once

namespace korvel {

// The screens the shell moves between, loaded by name.
inline constexpr const char* kPermissionScreen = "Permissions";
inline constexpr const char* kSplashScreen = "Splash";
inline constexpr const char* kMainSelectionScreen = "Main_Selection";
inline constexpr const char* kModeRaAutoScreen = "MODE_RA_AUTO";
inline constexpr const char* kModeRaDemoScreen = "MODE_RA_DEMO";
inline constexpr const char* kModeCreditsScreen = "MODE_Credits";

// Persistent setting: present once the permission screen was shown.
inline constexpr const char* kPermissionsDoneKey = "PermissionsDone";

}  // namespace korvel
