/*
 * Keeps a renderer's material list and replaces it with private copies on first demand. The shared
 * setters clear `instanced_`, so the next `materials()` call copies again; `material()` and
 * `setMaterial` go through `materials()` first and therefore work on the renderer's own set.
 */
#include "engine/render/renderer.h"

namespace korvel {

Renderer::Renderer(const Renderer& other)
    : Component(other), sortingOrder(other.sortingOrder), materials_(other.materials_) {}

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    instanced_ = false;
}

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return materials_.empty() ? nullptr : materials_.front();
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty())
        materials_.push_back(std::move(material));
    else
        materials_.front() = std::move(material);
    instanced_ = false;
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    if (!instanced_) {
        for (auto& m : materials_) {
            // An empty slot stays null and keeps its place, so the indices of the other materials
            // do not shift.
            if (!m)
                continue;
            auto copy = std::make_shared<Material>(*m);
            copy->name = m->name + " (Instance)";
            m = std::move(copy);
        }
        instanced_ = true;
    }
    return materials_;
}

std::shared_ptr<Material> Renderer::material() {
    const auto& all = materials();
    return all.empty() ? nullptr : all.front();
}

void Renderer::setMaterial(std::shared_ptr<Material> material) {
    // Sets `instanced_` before the slot is replaced, so a later `materials()` returns this very
    // material and not a copy of it.
    materials();
    if (materials_.empty())
        materials_.push_back(std::move(material));
    else
        materials_.front() = std::move(material);
}

}  // namespace korvel
