/*
 * Compiles and links a GLSL program, then lists its active uniforms so that the renderer can fill
 * them by name. The constructor does all the work and either leaves a linked program or throws
 * after deleting the GL objects it made. Each uniform goes into locations_, and those starting
 * with '_' also go into the parameters that useMaterial walks.
 */
#include "platform/gl/gl_program.h"

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_error.h"

namespace korvel {
namespace {

std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    // Going through c_str() ends the string at the first NUL, dropping the terminator that GL
    // counts in the length.
    return log.c_str();
}

GLuint compile(GLenum stage, const std::string& source) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log must be fetched before the shader is deleted, as it goes away with it.
        const std::string log = infoLog(shader, false);
        glDeleteShader(shader);
        throw GlError(std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                      " shader: " + log);
    }
    return shader;
}

}  // namespace

GlProgram::GlProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = 0;
    // If the fragment stage fails, the vertex shader has no other owner and is deleted here.
    try {
        fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vertex);
    glAttachShader(id_, fragment);
    // These bindings take effect at link time, so they must come before glLinkProgram. The numbers
    // match the attributes set up by createGeometry.
    glBindAttribLocation(id_, 0, "a_Position");
    glBindAttribLocation(id_, 1, "a_Normal");
    glBindAttribLocation(id_, 2, "a_Uv");
    glBindAttribLocation(id_, 3, "a_Color");
    glLinkProgram(id_);
    // GL keeps attached shaders until the program is deleted, so the names can be given up now,
    // whether or not linking worked.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        const std::string log = infoLog(id_, true);
        // A constructor that throws does not run the destructor, so the program is deleted by
        // hand.
        glDeleteProgram(id_);
        throw GlError("program link: " + log);
    }

    GLint count = 0;
    glGetProgramiv(id_, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id_, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        std::string uniform(name, static_cast<std::size_t>(length));
        // GL reports an array by its first element: "_Weights[0]" is stored as "_Weights", the
        // form that location() and the materials look up.
        if (const auto bracket = uniform.find('['); bracket != std::string::npos)
            uniform.resize(bracket);
        const GLint where = glGetUniformLocation(id_, name);
        locations_.emplace_back(uniform, where);
        if (!uniform.empty() && uniform[0] == '_')
            parameters_.push_back({uniform, type, size, where});
    }
}

GlProgram::~GlProgram() {
    glDeleteProgram(id_);
}

int GlProgram::location(std::string_view name) const {
    for (const auto& [uniform, where] : locations_)
        if (uniform == name)
            return where;
    return -1;
}

}  // namespace korvel
