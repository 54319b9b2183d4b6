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

// A shading program known by name. Shaders live in a process-wide registry and are never freed,
// so `const Shader*` handles stay valid. Built in: "Standard" (lit), "Unlit/Color",
// "Unlit/Texture", "Unlit/Transparent", "Legacy Shaders/Transparent/Diffuse", "Sprites/Default",
// "UI/Default" and "GUI/Text Shader". Effects add theirs (chroma key, dissolve, clipping plane)
// with `registerShader`, and the renderer maps each name to its program.
class Shader {
  public:
    // Null when no shader of that name is registered.
    static const Shader* find(std::string_view name);
    // Registers a shader, or returns the one already registered under that name unchanged.
    static const Shader* registerShader(ShaderDescription description);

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
