#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector.h"
#include "engine/render/texture.h"

namespace korvel {

class Shader;
class ShaderRegistry;

// A shader and the values of its named parameters. Colours and vectors share one store, as
// shaders see both as four floats. Textures are held (shared) by the material. "_Color" starts
// white and "_MainTex" is the main texture.
class Material : public Asset {
  public:
    // A null shader falls back to "Standard".
    explicit Material(const Shader* shader);
    // By built-in shader name; an unknown name logs an error and falls back to "Standard".
    explicit Material(std::string_view shaderName);
    // By name among a world's shaders, built-in or registered; an unknown name as above.
    Material(const ShaderRegistry& shaders, std::string_view shaderName);
    // Same shader, parameters and keywords; a new identity.
    Material(const Material& other);
    ~Material() override;

    const Shader* shader() const { return shader_; }
    // A null shader is refused and logged.
    void setShader(const Shader* shader);
    // The shader's queue unless set; -1 goes back to the shader's.
    int renderQueue() const;
    void setRenderQueue(int queue) { renderQueue_ = queue; }

    void setColor(std::string_view name, Color value);
    // Parameters that were never set read as zero (a clear colour, a zero vector).
    Color getColor(std::string_view name) const;
    void setVector(std::string_view name, Vector4 value);
    Vector4 getVector(std::string_view name) const;
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;
    void setInt(std::string_view name, int value) { setFloat(name, static_cast<float>(value)); }
    int getInt(std::string_view name) const { return static_cast<int>(getFloat(name)); }
    void setMatrix(std::string_view name, const Matrix4x4& value);
    Matrix4x4 getMatrix(std::string_view name) const;
    void setVectorArray(std::string_view name, std::vector<Vector4> values);
    const std::vector<Vector4>& getVectorArray(std::string_view name) const;
    void setTexture(std::string_view name, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> getTexture(std::string_view name) const;
    void setTextureScale(std::string_view name, Vector2 scale);
    Vector2 getTextureScale(std::string_view name) const;
    void setTextureOffset(std::string_view name, Vector2 offset);
    Vector2 getTextureOffset(std::string_view name) const;
    bool hasProperty(std::string_view name) const;

    Color color() const { return getColor("_Color"); }
    void setColor(Color value) { setColor("_Color", value); }
    std::shared_ptr<Texture> mainTexture() const { return getTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture> t) { setTexture("_MainTex", std::move(t)); }

    void enableKeyword(std::string_view keyword);
    void disableKeyword(std::string_view keyword);
    bool isKeywordEnabled(std::string_view keyword) const;
    const std::set<std::string, std::less<>>& keywords() const { return keywords_; }

    // Raised by every change, so that the renderer refreshes its copy of the parameters.
    std::uint64_t version() const { return version_; }

    // Materials neither destroyed nor deleted, for leak checks.
    static std::size_t liveCount();

    struct TextureSlot {
        std::shared_ptr<Texture> texture;
        Vector2 scale{1, 1};
        Vector2 offset;
    };
    const std::map<std::string, Vector4, std::less<>>& vectors() const { return vectors_; }
    const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
    const std::map<std::string, TextureSlot, std::less<>>& textures() const { return textures_; }
    const std::map<std::string, std::vector<Vector4>, std::less<>>& vectorArrays() const {
        return vectorArrays_;
    }
    const std::map<std::string, Matrix4x4, std::less<>>& matrices() const { return matrices_; }

  protected:
    void releaseResources() override;

  private:
    const Shader* shader_;
    int renderQueue_ = -1;
    std::map<std::string, Vector4, std::less<>> vectors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Matrix4x4, std::less<>> matrices_;
    std::map<std::string, std::vector<Vector4>, std::less<>> vectorArrays_;
    std::map<std::string, TextureSlot, std::less<>> textures_;
    std::set<std::string, std::less<>> keywords_;
    std::uint64_t version_ = 1;
};

}  // namespace korvel
