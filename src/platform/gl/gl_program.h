#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// A linked GLSL program and what it declares. Uniforms whose names start with '_' are material
// parameters, filled by name from the material; the "u_" ones are the renderer's own.
class GlProgram {
  public:
    // Throws GlError with the compiler's log when a stage does not compile or link.
    GlProgram(const std::string& vertexSource, const std::string& fragmentSource);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    unsigned id() const { return id_; }
    // -1 when the program does not use it.
    int location(std::string_view name) const;

    struct Parameter {
        std::string name;  // without "[0]" for arrays
        unsigned type;
        int size;
        int location;
    };
    const std::vector<Parameter>& materialParameters() const { return parameters_; }

  private:
    unsigned id_ = 0;
    std::vector<Parameter> parameters_;
    std::vector<std::pair<std::string, int>> locations_;
};

}  // namespace korvel
