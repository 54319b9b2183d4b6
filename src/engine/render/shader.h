#pragma once

#include <string>
#include <string_view>

namespace korvel {

// What the renderer needs to know of a shading program before it runs it.
struct ShaderDescription {
    std::string name;
    // Draw order: 2000 opaque geometry, 2450 alpha tested, 3000 transparent, 4000 overlay.
    int renderQueue = 2000;
    bool lit = true;
    bool transparent = false;
};

// A shading program known by name. The built-in ones are constants of the engine, the same for
// every world: "Standard" (lit), "Unlit/Color", "Unlit/Texture", "Unlit/Transparent",
// "Legacy Shaders/Transparent/Diffuse", "Sprites/Default", "UI/Default" and "GUI/Text Shader".
// Effects add theirs (chroma key, dissolve, clipping plane) to their world's `ShaderRegistry`,
// and the renderer maps each name to its program.
class Shader {
  public:
    // The built-in shader of that name, never freed; null when there is none.
    static const Shader* builtIn(std::string_view name);

    const std::string& name() const { return description_.name; }
    int renderQueue() const { return description_.renderQueue; }
    bool lit() const { return description_.lit; }
    bool transparent() const { return description_.transparent; }

    explicit Shader(ShaderDescription description) : description_(std::move(description)) {}
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

  private:
    ShaderDescription description_;
};

}  // namespace korvel
