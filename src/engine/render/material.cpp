/*
 * Keeps a material's parameters in one ordered map per kind, keyed by name, beside a shader
 * pointer that is never null. Setters write through store or straight into the texture slots and
 * raise version_, which tells a renderer that its copy is stale; getters go through lookup and
 * fall back to a default when the name was never set. A shared atomic counter follows
 * construction, destruction and release for liveCount.
 */
#include "engine/render/material.h"

#include <atomic>

#include "engine/core/log.h"
#include "engine/render/shader.h"
#include "engine/render/shader_registry.h"

namespace korvel {

namespace {

// A function-local static is initialised on first use, so materials built during static
// initialisation of other units can already count themselves.
std::atomic<std::size_t>& liveMaterials() {
    static std::atomic<std::size_t> count{0};
    return count;
}

const Shader* shaderOrStandard(const Shader* shader) {
    return shader ? shader : Shader::builtIn("Standard");
}

const Shader* shaderByName(const Shader* s, std::string_view name) {
    // The miss has to be logged before the fallback, which would hide it by returning Standard.
    if (!s)
        log::error("Unknown shader \"" + std::string(name) + "\", using Standard");
    return shaderOrStandard(s);
}

// Returns a pointer to the stored value, or null when the name is absent, so callers can tell a
// missing entry from a stored zero. The pointer is good until that entry is erased.
template <class Map>
auto* lookup(const Map& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

// Searches with the string_view first, so a std::string key is built only when the name is new; an
// existing entry is overwritten in place.
template <class Map, class Value>
void store(Map& map, std::string_view name, Value&& value) {
    auto it = map.find(name);
    if (it == map.end())
        map.emplace(std::string(name), std::forward<Value>(value));
    else
        it->second = std::forward<Value>(value);
}

}  // namespace

Material::Material(const Shader* shader) : shader_(shaderOrStandard(shader)) {
    liveMaterials()++;
    vectors_.emplace("_Color", Vector4{1, 1, 1, 1});
}

// Delegates to the pointer constructor, so the live count is raised once and "_Color" is set up in
// a single place.
Material::Material(std::string_view shaderName)
    : Material(shaderByName(Shader::builtIn(shaderName), shaderName)) {}

Material::Material(const ShaderRegistry& shaders, std::string_view shaderName)
    : Material(shaderByName(shaders.find(shaderName), shaderName)) {}

// version_ is left out and starts again at 1, so versions compare only within one material.
// Textures are copied as shared pointers: both materials hold the same ones.
Material::Material(const Material& other)
    : Asset(other),
      shader_(other.shader_),
      renderQueue_(other.renderQueue_),
      vectors_(other.vectors_),
      floats_(other.floats_),
      matrices_(other.matrices_),
      vectorArrays_(other.vectorArrays_),
      textures_(other.textures_),
      keywords_(other.keywords_) {
    liveMaterials()++;
}

Material::~Material() {
    // A material destroyed earlier was already taken off the count by releaseResources; counting
    // it again here would make the total too low.
    if (alive())
        liveMaterials()--;
}

std::size_t Material::liveCount() {
    return liveMaterials().load();
}

void Material::releaseResources() {
    vectors_.clear();
    floats_.clear();
    matrices_.clear();
    vectorArrays_.clear();
    textures_.clear();
    keywords_.clear();
    liveMaterials()--;
}

void Material::setShader(const Shader* shader) {
    // The old shader stays in place, because renderQueue dereferences shader_ without a check.
    if (!shader) {
        log::error("Material " + name + ": refusing a missing shader");
        return;
    }
    shader_ = shader;
    ++version_;
}

int Material::renderQueue() const {
    // Any negative value means "not set"; a queue of 0 is a real override.
    return renderQueue_ >= 0 ? renderQueue_ : shader_->renderQueue();
}

void Material::setColor(std::string_view n, Color v) {
    setVector(n, {v.r, v.g, v.b, v.a});
}

Color Material::getColor(std::string_view n) const {
    const Vector4 v = getVector(n);
    return {v.x, v.y, v.z, v.w};
}

void Material::setVector(std::string_view n, Vector4 v) {
    store(vectors_, n, v);
    ++version_;
}

Vector4 Material::getVector(std::string_view n) const {
    const auto* v = lookup(vectors_, n);
    return v ? *v : Vector4{};
}

void Material::setFloat(std::string_view n, float v) {
    store(floats_, n, v);
    ++version_;
}

float Material::getFloat(std::string_view n) const {
    const auto* v = lookup(floats_, n);
    return v ? *v : 0.0f;
}

void Material::setMatrix(std::string_view n, const Matrix4x4& v) {
    store(matrices_, n, v);
    ++version_;
}

// Unlike the other parameters, a matrix that was never set reads as identity, not zero.
Matrix4x4 Material::getMatrix(std::string_view n) const {
    const auto* v = lookup(matrices_, n);
    return v ? *v : Matrix4x4::identity();
}

void Material::setVectorArray(std::string_view n, std::vector<Vector4> values) {
    store(vectorArrays_, n, std::move(values));
    ++version_;
}

const std::vector<Vector4>& Material::getVectorArray(std::string_view n) const {
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const std::vector<Vector4> none;
    const auto* v = lookup(vectorArrays_, n);
    return v ? *v : none;
}

// Replacing a texture keeps the scale and offset already set under that name; only a new slot
// starts at scale 1 and offset 0.
void Material::setTexture(std::string_view n, std::shared_ptr<Texture> texture) {
    auto it = textures_.find(n);
    if (it == textures_.end())
        textures_.emplace(std::string(n),
                          TextureSlot{std::move(texture), Vector2::one(), Vector2::zero()});
    else
        it->second.texture = std::move(texture);
    ++version_;
}

std::shared_ptr<Texture> Material::getTexture(std::string_view n) const {
    const auto* slot = lookup(textures_, n);
    return slot ? slot->texture : nullptr;
}

void Material::setTextureScale(std::string_view n, Vector2 scale) {
    auto it = textures_.find(n);
    // A scale may be set before its texture: the slot is made with a null texture, and a later
    // setTexture fills it in and keeps the scale.
    if (it == textures_.end())
        it = textures_.emplace(std::string(n), TextureSlot{}).first;
    it->second.scale = scale;
    ++version_;
}

Vector2 Material::getTextureScale(std::string_view n) const {
    const auto* slot = lookup(textures_, n);
    return slot ? slot->scale : Vector2::one();
}

void Material::setTextureOffset(std::string_view n, Vector2 offset) {
    auto it = textures_.find(n);
    if (it == textures_.end())
        it = textures_.emplace(std::string(n), TextureSlot{}).first;
    it->second.offset = offset;
    ++version_;
}

Vector2 Material::getTextureOffset(std::string_view n) const {
    const auto* slot = lookup(textures_, n);
    return slot ? slot->offset : Vector2::zero();
}

// Tests for a stored entry, not its value: a float set to 0, a null texture or a slot made by
// setTextureScale all count.
bool Material::hasProperty(std::string_view n) const {
    return lookup(vectors_, n) || lookup(floats_, n) || lookup(matrices_, n) ||
           lookup(vectorArrays_, n) || lookup(textures_, n);
}

void Material::enableKeyword(std::string_view keyword) {
    // emplace reports whether the keyword was new; enabling it twice leaves the version alone and
    // causes no needless refresh.
    if (keywords_.emplace(keyword).second)
        ++version_;
}

void Material::disableKeyword(std::string_view keyword) {
    auto it = keywords_.find(keyword);
    if (it != keywords_.end()) {
        keywords_.erase(it);
        ++version_;
    }
}

bool Material::isKeywordEnabled(std::string_view keyword) const {
    return keywords_.find(keyword) != keywords_.end();
}

}  // namespace korvel
