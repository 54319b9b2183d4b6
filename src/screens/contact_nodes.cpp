/*
 * Gives the controller two things: a template that assembles a vCard widget under a root node, and
 * a hidden panel whose OK button hides it again. Nothing here shows the panel; the controller gets
 * it through `panelAjoutContactOK`.
 */
#include "screens/contact_nodes.h"

#include "ar/content_manager2.h"
#include "engine/physics/box_collider.h"
#include "screens/marker_nodes.h"
#include "screens/ui_nodes.h"
#include "widgets/vcf_content.h"

namespace korvel {

namespace {

// The vCard button: the tap collider sits on the image plane itself, so the button answers
// only once its picture shows.
NodeTemplate vcfWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    // The lambda keeps its own share of the placeholder, so the template stays usable after this
    // function returns, and widgets built from it share one texture.
    return {"vcfWidget", [placeholder](Node& root) {
                auto& widget = root.addComponent<VCFContent>();
                Node& container = root.createChild("widgetContainer");
                Node& plane = markerQuad(container, "imagePlane",
                                         std::make_shared<Material>("Unlit/Texture"));
                auto& collider = plane.addComponent<BoxCollider>();
                Node& error = markerQuad(container, "errorOccurFlag", unlit(Color::red()));
                error.transform().setLocalPosition({0.0f, 0.1f, 0.0f});
                error.transform().setLocalScale({0.1f, 0.1f, 0.1f});
                widget.widgetContainer = container;
                widget.imagePlane = *plane.getComponent<MeshRenderer>();
                widget.elementCollider = collider;
                widget.errorOccurFlag = error;
                widget.noImageTexture = placeholder;
            }};
}

}  // namespace

void buildContactNodes(ContentManager2& manager, Node& canvas) {
    manager.vcfWidget = vcfWidgetTemplate(noImageTexture());
    Node& added = panel(canvas, "panelAjoutContactOK", {800, 360});
    Label& text = label(added, "Text", "Contact ajouté à votre répertoire", 40);
    rect(text.node(), {0, 0.4f}, {1, 1}, {0, 0}, {-40, 0});
    Button& ok = button(added, "panelAjoutContactOK_button", "OK", {0.5f, 0}, {0, 80}, {240, 100});
    // A checked Ref is captured instead of a reference, so a press after the panel is gone does
    // nothing.
    ok.onClick.add(manager, [shown = Ref<Node>(added)] {
        if (shown)
            shown->setActive(false);
    });
    // Hidden last, once its children and listener are in place.
    added.setActive(false);
    manager.panelAjoutContactOK = added;
}

}  // namespace korvel
