#pragma once

#include <filesystem>
#include <string>

namespace korvel {

class World;

// The scene as JSON: the active scene's name and every node (inactive ones too) with its name,
// active flag, local position, rotation (Euler degrees) and scale, world position, the type
// names of its components and behaviours, and its children in order.
std::string sceneDumpJson(World& world);
// Writes it atomically; logs and returns false on failure.
bool writeSceneDump(World& world, const std::filesystem::path& file);

}  // namespace korvel
