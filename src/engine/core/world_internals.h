#pragma once

// What the World's source files share; not for the World's users.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel::world_internals {

// Step sums are kept in integer nanoseconds so that fixed steps add up exactly; waits and timers
// accept this much rounding slack.
inline constexpr std::int64_t kToleranceNs = 1000;

inline std::int64_t toNanoseconds(double s) {
    return static_cast<std::int64_t>(std::llround(s * 1e9));
}

// The node and its descendants, parents before children.
inline void collectSubtree(Node& node, std::vector<Node*>& out) {
    out.push_back(&node);
    for (const auto& child : node.children())
        collectSubtree(*child, out);
}

inline std::vector<Behaviour*> behavioursOf(Node& node) {
    std::vector<Behaviour*> out;
    for (const auto& c : node.components()) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get()))
            out.push_back(b);
    }
    return out;
}

}  // namespace korvel::world_internals
