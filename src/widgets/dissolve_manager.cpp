/*
 * Runs a dissolve effect over the materials of a model by moving one amount between 1 and 0. Init
 * must come first: it collects the materials, remembers their shaders and switches them over.
 * PlayUnDissolve or ToggleDissolve then sets the direction, and update moves the amount each frame
 * until it reaches its end, restores the shaders and calls the callback.
 */
#include "widgets/dissolve_manager.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"

namespace korvel {

void DissolveManager::Init() {
    // Without this, a second Init in mid-effect would record the dissolve shader as the materials'
    // own.
    if (switched_)
        restoreShaders();
    oldShader = Shader::builtIn("Standard");
    root3DMaterials.clear();
    ownShaders_.clear();
    bounds3D = Bounds();
    if (!root3D)
        return;
    const std::vector<Renderer*> renderers = root3D->getComponentsInChildren<Renderer>();
    for (std::size_t i = 0; i < renderers.size(); ++i) {
        // The first box replaces the default one, which would otherwise be counted in the total.
        if (i == 0)
            bounds3D = renderers[i]->bounds();
        else
            bounds3D.encapsulate(renderers[i]->bounds());
    }
    if (!dissolveShader)
        dissolveShader = oldShader;
    const float y = root3D->transform().position().y;
    for (Renderer* renderer : renderers) {
        for (const std::shared_ptr<Material>& material : renderer->sharedMaterials()) {
            // A material shared by several renderers is switched, and given back, once.
            if (!material || std::find(root3DMaterials.begin(), root3DMaterials.end(), material) !=
                                 root3DMaterials.end())
                continue;
            root3DMaterials.push_back(material);
            // Kept at the same index as the material, which is how restoreShaders pairs them.
            ownShaders_.push_back(material->shader());
            material->setShader(dissolveShader);
            material->setFloat("_Dissolveamout", dissolveAmount);
            material->setTexture("_Noise", noise);
            material->setFloat("_Noisefactor", noiseSpreadingFactor);
            material->setFloat("_Noisethickness", noiseThickness);
            material->setColor("_Dissolve_Color", dissolveEdgeColor);
            // With the root at height 2 and a half height of 1.5, the effect runs from 0.5 to 3.5.
            material->setFloat("_boundingboxbottom", y - bounds3D.extents.y);
            material->setFloat("_boudingboxtop", y + bounds3D.extents.y);
        }
    }
    switched_ = true;
}

void DissolveManager::PlayUnDissolve(std::function<void()> done) {
    dissolveFactor = -1;
    dissolve = true;
    lerping = world().time().deltaTime() * dissolveSpeed;
    callback = std::move(done);
}

void DissolveManager::ToggleDissolve() {
    // The materials went back to their own shaders when the last effect ended.
    if (!switched_ && !root3DMaterials.empty()) {
        for (const std::shared_ptr<Material>& material : root3DMaterials)
            material->setShader(dissolveShader);
        switched_ = true;
    }
    dissolve = true;
    lerping = world().time().deltaTime() * dissolveSpeed;
    // Only a fully shown model, at exactly 0, is hidden; from any other amount it is revealed.
    dissolveFactor = dissolveAmount == 0.0f ? 1 : -1;
}

void DissolveManager::update() {
    if (!dissolve)
        return;
    // The amount follows lerping and not its own last value: at 0.25 a reveal stands at 0.75 and a
    // hiding at 0.25.
    if (dissolveFactor == -1 && dissolveAmount > 0.0f)
        dissolveAmount = lerping < 0.0f ? 1.0f : 1.0f - std::min(lerping, 1.0f);
    else if (dissolveFactor == 1 && dissolveAmount < 1.0f)
        dissolveAmount = lerping < 0.0f ? 0.0f : std::min(lerping, 1.0f);
    lerping += world().time().deltaTime() * dissolveSpeed;
    setAmount();
    // Exact comparison works because lerping is capped at 1, which gives exactly 0 or 1.
    if ((dissolveAmount == 0.0f && dissolveFactor == -1) ||
        (dissolveAmount == 1.0f && dissolveFactor == 1)) {
        dissolve = false;
        restoreShaders();
        // Taken out first: the callback may start another effect with a callback of its own.
        std::function<void()> done = std::move(callback);
        callback = nullptr;
        if (done)
            done();
    }
}

void DissolveManager::setAmount() {
    for (const std::shared_ptr<Material>& material : root3DMaterials)
        material->setFloat("_Dissolveamout", dissolveAmount);
}

void DissolveManager::restoreShaders() {
    // A material that had no shader of its own gets the standard one.
    for (std::size_t i = 0; i < root3DMaterials.size() && i < ownShaders_.size(); ++i)
        root3DMaterials[i]->setShader(ownShaders_[i] ? ownShaders_[i] : oldShader);
    switched_ = false;
}

}  // namespace korvel
