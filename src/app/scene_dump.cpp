/*
 * Turns the scene into indented JSON text and writes it to a file. `dumpNode` calls itself for
 * each child, so the nesting of the output is that of the nodes; the root itself has no entry,
 * only its children. The JSON type keeps keys in the order they are assigned, so reordering the
 * assignments reorders the file.
 */
#include "app/scene_dump.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/node.h"
#include "platform/files.h"

namespace korvel {
namespace {

using nlohmann::ordered_json;

ordered_json vector(Vector3 v) {
    return ordered_json::array({v.x, v.y, v.z});
}

ordered_json dumpNode(const Node& node) {
    const Transform& t = node.transform();
    ordered_json out;
    out["name"] = node.name();
    out["active"] = node.activeSelf();
    out["localPosition"] = vector(t.localPosition());
    out["localRotation"] = vector(t.localEulerAngles());
    out["localScale"] = vector(t.localScale());
    out["position"] = vector(t.position());
    ordered_json components = ordered_json::array();
    // Components that are no longer alive can still be in the node's list; they are left out.
    for (const auto& component : node.components())
        if (component->alive())
            components.push_back(component->typeName());
    out["components"] = std::move(components);
    ordered_json children = ordered_json::array();
    for (const auto& child : node.children())
        children.push_back(dumpNode(*child));
    out["children"] = std::move(children);
    return out;
}

}  // namespace

std::string sceneDumpJson(World& world) {
    ordered_json out;
    out["scene"] = world.sceneManager().activeSceneName();
    ordered_json nodes = ordered_json::array();
    for (const auto& child : world.sceneRoot().children())
        nodes.push_back(dumpNode(*child));
    out["nodes"] = std::move(nodes);
    // Names must be valid UTF-8, since dump throws on other bytes by default. The 2 is the indent
    // per level.
    return out.dump(2);
}

bool writeSceneDump(World& world, const std::filesystem::path& file) {
    // The write reports its own failure, with the reason.
    if (!writeFileAtomic(file, sceneDumpJson(world) + "\n"))
        return false;
    log::info("Scene written to " + file.string());
    return true;
}

}  // namespace korvel
