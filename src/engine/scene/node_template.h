#pragma once

#include <functional>
#include <string>

namespace korvel {

class Node;

// A stored node tree written in code: `build` fills a fresh root node (named after the template)
// with its components and children. `World::instantiate` makes a copy under a parent.
struct NodeTemplate {
    std::string name;
    std::function<void(Node& root)> build;

    explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace korvel
