/*
 * Makes the small parts that marker widgets are put together from: flat materials, quads turned to
 * lie on the marker, and the placeholder texture.
 */
#include "screens/marker_nodes.h"

#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"

namespace korvel {

std::shared_ptr<Material> unlit(Color colour) {
    auto material = std::make_shared<Material>("Unlit/Color");
    material->setColor("_Color", colour);
    return material;
}

Quaternion markerToView() {
    // A half turn about a slanted axis, which is why applying it twice changes nothing.
    return Quaternion::Euler(90, 180, 0);
}

Node& markerQuad(Node& parent, std::string name, std::shared_ptr<Material> material) {
    Node& node = parent.createChild(std::move(name));
    // Position and scale keep the node's defaults; callers raise or shrink the quad afterwards.
    node.transform().setLocalRotation(markerToView());
    node.addComponent<MeshFilter>(Mesh::createQuad());
    node.addComponent<MeshRenderer>(std::move(material));
    return node;
}

std::shared_ptr<Texture2D> noImageTexture() {
    auto texture = std::make_shared<Texture2D>(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texture->setPixel(x, y, (x + y) % 2 ? Color{0.6f, 0.6f, 0.6f, 1} : Color::grey());
    texture->apply();
    return texture;
}

}  // namespace korvel
