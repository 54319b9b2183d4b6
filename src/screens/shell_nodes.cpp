/*
 * Provides two building blocks for the shell's screens: a ground stretched over the whole canvas
 * and a centred picture.
 */
#include "screens/shell_nodes.h"

#include "engine/render/sprite.h"
#include "screens/ui_nodes.h"

namespace korvel {

Node& shellBackground(Node& canvas, std::string name) {
    Node& node = canvas.createChild(std::move(name));
    rect(node, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    node.addComponent<Image>().color = kShellGround;
    return node;
}

Image& picture(Node& parent, std::string name, std::shared_ptr<Texture2D> texture) {
    Node& node = parent.createChild(std::move(name));
    rect(node, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    auto& image = node.addComponent<Image>();
    // Measured before the texture is moved into the sprite, after which the pointer would be null.
    // The texture passed in must not be null.
    const Rect whole{0, 0, static_cast<float>(texture->width()),
                     static_cast<float>(texture->height())};
    image.sprite = Sprite::create(std::move(texture), whole);
    image.preserveAspect = true;
    image.raycastTarget = false;
    return image;
}

}  // namespace korvel
