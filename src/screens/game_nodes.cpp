/*
 * Assembles the game's card template and its four canvas panels, and wires their buttons and
 * toggles to the components on them. `buildCard` runs inside the template's lambda for a given
 * root, makes the quads, texts and buttons, then hands them to the widget's fields. The panels are
 * made in a fixed order, since the form panel borrows the data toggle from the rules panel, and
 * they end up fitted and hidden. `buildGame` passes the template and the panels to the manager;
 * nothing here shows a panel.
 */
#include "screens/game_nodes.h"

#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/physics/box_collider.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/toggle.h"
#include "game/animation_image.h"
#include "game/grattage_script.h"
#include "game/pano_error.h"
#include "game/pano_form.h"
#include "game/pano_gagne.h"
#include "game/pano_regles.h"
#include "screens/game_pictures.h"
#include "screens/marker_nodes.h"
#include "screens/panel_fit.h"
#include "screens/text_width_fit.h"
#include "screens/ui_nodes.h"

namespace korvel {

namespace {

constexpr Color kFieldColour{0.95f, 0.95f, 0.97f, 1.0f};
constexpr Color kFieldTextColour{0.1f, 0.1f, 0.12f, 1.0f};

std::shared_ptr<Material> picture(std::shared_ptr<Texture2D> texture) {
    auto material = std::make_shared<Material>("Unlit/Transparent");
    material->setMainTexture(std::move(texture));
    return material;
}

// A flat quad of the card, `size` wide and deep, at `position` in its parent.
Node& cardQuad(Node& parent, std::string name, std::shared_ptr<Material> material, Vector3 position,
               Vector2 size) {
    Node& node = markerQuad(parent, std::move(name), std::move(material));
    node.transform().setLocalPosition(position);
    node.transform().setLocalScale({size.x, size.y, 1});
    return node;
}

// The anchor and the alignment both centre, so `position` is the middle of the text, however long
// it is.
TextMesh& cardText(Node& parent, std::string name, std::string text, Vector3 position, float size) {
    Node& node = parent.createChild(std::move(name));
    node.transform().setLocalRotation(markerToView());
    node.transform().setLocalPosition(position);
    auto& mesh = node.addComponent<TextMesh>();
    mesh.text = std::move(text);
    mesh.characterSize = size;
    mesh.anchor = TextAnchor::MiddleCenter;
    mesh.alignment = TextAlignment::Center;
    return mesh;
}

Node& cardButton(Node& parent, std::string name, std::string text, Vector3 position) {
    Node& node = cardQuad(parent, std::move(name), unlit(kButtonColour), position, {0.9f, 0.16f});
    node.addComponent<BoxCollider>();
    // The quad is scaled to 0.9 by 0.16, and a caption created under it would be squashed by that
    // scale. It is therefore built in the parent's units, 0.05 above the quad, and then moved
    // under it with its world pose kept, which also lets it show, hide and move with the button.
    cardText(parent, node.name() + "_text", std::move(text), position + Vector3{0, 0.05f, 0}, 0.05f)
        .node()
        .transform()
        .setParent(&node.transform(), true);
    return node;
}

// The loader over the middle of the card, lifted off its plane: a ring that builds itself up in
// random order while the card's pictures download. One unit across; the card scales it.
Node& buildLoader(Node& container) {
    Node& node = container.createChild("loader");
    node.transform().setLocalPosition({0, 0.5f, 0});
    node.transform().setLocalRotation(markerToView());
    std::shared_ptr<Texture2D> picture = loaderPicture();
    auto& own = node.addComponent<SpriteRenderer>();
    // Pixels per unit equal to the picture's width make the sprite one unit across at any
    // resolution: 512 pixels at 512 per unit give 1.
    own.sprite = Sprite::create(
        picture,
        Rect(0, 0, static_cast<float>(picture->width()), static_cast<float>(picture->height())),
        {0.5f, 0.5f}, static_cast<float>(picture->width()));
    auto& animation = node.addComponent<animationImage>();
    // `picture` is empty after this move, which is why the width below is read through
    // `animation.tex`.
    animation.tex = std::move(picture);
    animation.ChoixAnimation = 1;
    // Ten times the picture's pixels per unit: the built-up copy is one unit across too.
    animation.pixelsPerUnit = 10.0f * static_cast<float>(animation.tex->width());
    animation.random.seed(container.world().random().next());
    return node;
}

void buildCard(Node& root, std::shared_ptr<Texture2D> placeholder) {
    auto& widget = root.addComponent<GrattageScript>();
    Node& container = root.createChild("widgetContainer");
    // One collider on the container serves the widget twice, as `elementCollider` and
    // `colliderPlaneFront`, so switching it off through one field affects the other.
    auto& collider = container.addComponent<BoxCollider>();
    auto cover = std::make_shared<Material>("Unlit/Transparent");
    Node& plane = markerQuad(container, "imagePlane", cover);
    Node& back = markerQuad(container, "goBack", std::make_shared<Material>("Unlit/Texture"));
    // Set 0.2 below the cover, so the cover hides it wherever the cover is opaque.
    back.transform().setLocalPosition({0, -0.2f, 0});
    Node& front = container.createChild("goFront");
    Node& error = markerQuad(container, "errorOccurFlag", unlit(Color::red()));
    error.transform().setLocalPosition({0.0f, 0.1f, 0.0f});
    error.transform().setLocalScale({0.1f, 0.1f, 0.1f});
    Node& loader = buildLoader(container);

    // Laid out in units of the card's height once the cover is in (the widget scales it so).
    Node& buttons = container.createChild("panelButton");
    // The result text sits on its backing and appears with it.
    Node& backing = buttons.createChild("resultLabelBacking");
    backing.transform().setLocalPosition({0, 0.5f, 0.35f});
    cardQuad(backing, "backing", unlit({0.05f, 0.05f, 0.08f, 1}), {0, 0, 0}, {0.9f, 0.18f});
    TextMesh& result = cardText(backing, "resultLabel", "", {0, 0.5f, 0}, 0.05f);
    // The server's message may be long: it shrinks to stay on its backing.
    auto& fit = result.node().addComponent<TextWidthFit>();
    // The backing is 0.9 wide, so 0.85 leaves a margin of 0.025 on each side. The size given above
    // is the upper limit, so a short message is not enlarged past it.
    fit.maxWidth = 0.85f;
    fit.maxCharacterSize = result.characterSize;
    // `bravo` and `perdu` share one spot, as do the two buttons below, so only one of each pair
    // should be active at a time.
    Node& bravo =
        cardQuad(buttons, "bravo", picture(bravoPicture()), {0, 1.0f, -0.75f}, {0.45f, 0.45f});
    Node& perdu =
        cardQuad(buttons, "perdu", picture(perduPicture()), {0, 1.0f, -0.75f}, {0.45f, 0.45f});
    Node& fireworks =
        cardQuad(buttons, "fireworks", picture(fireworksPicture()), {0, 1.5f, -0.1f}, {1.3f, 1.3f});
    Node& won = cardButton(buttons, "boutonGagne", "Récupérer mon gain", {0, 0.5f, 0.65f});
    Node& draw = cardButton(buttons, "boutonPerdu", "Participer au tirage", {0, 0.5f, 0.65f});

    widget.widgetContainer = container;
    widget.imagePlane = *plane.getComponent<MeshRenderer>();
    widget.elementCollider = collider;
    widget.errorOccurFlag = error;
    widget.noImageTexture = std::move(placeholder);
    widget.goFront = front;
    widget.goBack = back;
    widget.srBack = *back.getComponent<MeshRenderer>();
    widget.colliderPlaneFront = collider;
    widget.panelButton = buttons;
    widget.resultLabel = result;
    widget.resultLabelBacking = backing;
    widget.bravo = bravo;
    widget.perdu = perdu;
    widget.fireworks = fireworks;
    widget.boutonGagne = won;
    widget.boutonPerdu = draw;
    widget.loader = loader;
}

// A text line of a panel at `y` from its top.
Label& line(Node& parent, std::string name, std::string text, float y, float size) {
    Label& l = label(parent, std::move(name), std::move(text), size);
    // The height grows with the type size, 2.4 times it, so a line of size 44 is about 106 high;
    // its width is the panel's less 60.
    rect(l.node(), {0, 1}, {1, 1}, {0, -y}, {-60, size * 2.4f});
    return l;
}

Toggle& toggle(Node& parent, std::string name, std::string text, float y) {
    Node& node = parent.createChild(std::move(name));
    rect(node, {0, 1}, {1, 1}, {0, -y}, {-80, 90});
    Node& box = node.createChild("Background");
    rect(box, {0, 0.5f}, {0, 0.5f}, {40, 0}, {64, 64});
    box.addComponent<Image>().color = kFieldColour;
    Node& check = box.createChild("Checkmark");
    rect(check, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40});
    auto& mark = check.addComponent<Image>();
    mark.color = kButtonColour;
    // The mark lies over the box and would otherwise catch the pointer meant for it.
    mark.raycastTarget = false;
    Label& caption = label(node, "Label", std::move(text), 30);
    rect(caption.node(), {0, 0}, {1, 1}, {50, 0}, {-110, 0});
    caption.alignment = TextAnchor::MiddleLeft;
    auto& t = node.addComponent<Toggle>();
    t.targetGraphic = *box.getComponent<Image>();
    t.graphic = mark;
    return t;
}

// Anchors come from the caller since two layouts are in use: fields stretched across a row, and
// the date's three boxes of fixed width.
InputField& field(Node& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax,
                  Vector2 position, Vector2 size) {
    Node& node = parent.createChild(std::move(name));
    rect(node, anchorMin, anchorMax, position, size);
    node.addComponent<Image>().color = kFieldColour;
    Label& text = label(node, "Text", "", 30);
    text.color = kFieldTextColour;
    text.alignment = TextAnchor::MiddleLeft;
    auto& input = node.addComponent<InputField>();
    input.textComponent = text;
    return input;
}

// One row of the form: caption with its mandatory mark, then the field.
struct FormRow {
    // Plain pointers to nodes the canvas tree holds; the row is only a handle for use while the
    // form is being built.
    Node* group;
    Label* caption;
    Label* mandatory;
};
FormRow row(Node& parent, std::string group, std::string caption, std::string oblig, float y) {
    Node& node = parent.createChild(std::move(group));
    rect(node, {0, 1}, {1, 1}, {0, -y}, {-60, 130});
    Label& text = label(node, "caption", std::move(caption), 30);
    rect(text.node(), {0, 1}, {1, 1}, {0, 0}, {-20, 44});
    text.alignment = TextAnchor::MiddleLeft;
    // The star gets its own node, named by the caller, so the form can control it apart from the
    // caption.
    Label& mark = label(node, std::move(oblig), "*", 30);
    rect(mark.node(), {1, 1}, {1, 1}, {-20, 0}, {40, 44});
    return {&node, &text, &mark};
}

// Sits at the foot of the row: 44 for the caption and 72 for the field fit the row's 130 with 14
// to spare.
InputField& rowField(const FormRow& r, std::string name) {
    return field(*r.group, std::move(name), {0, 0}, {1, 0}, {0, 0}, {-20, 72});
}

// The button is a child of the panel, so the captured pointer lasts as long as the button does.
// Closing only deactivates the panel, so its nodes stay for the next showing.
void closeButton(Node& panelNode) {
    Button& close = button(panelNode, "closeButton", "Fermer", {1, 1}, {-100, -60}, {170, 90});
    Node* target = &panelNode;
    close.onClick.add(panelNode, [target] { target->setActive(false); });
}

PanoRegles& buildRules(Node& canvas) {
    Node& node = panel(canvas, "pano_regles", {960, 1400});
    auto& rules = node.addComponent<PanoRegles>();
    closeButton(node);
    // The two headings occupy the same line at 170, and the component gets both nodes so that it
    // can show the one that fits the outcome.
    Label& wonTitle = line(node, "wonSprite", "Félicitations, vous avez gagné !", 170, 44);
    wonTitle.color = {1, 0.82f, 0.2f, 1};
    Label& lostTitle = line(node, "lostSprite", "Participez au tirage au sort", 170, 44);
    line(node, "title", "Règlement du jeu", 280, 36);
    Label& optIn = line(node, "textOptIn", "", 420, 28);
    // Replaces the single-line rectangle from `line`, about 67 high for size 28, with one of 220
    // for a longer text.
    rect(optIn.node(), {0, 1}, {1, 1}, {0, -470}, {-80, 220});
    Toggle& agreeRules = toggle(node, "agreeToRules", "J'accepte le règlement du jeu", 660);
    Toggle& agreeData =
        toggle(node, "agreeToUseData", "J'accepte l'utilisation de mes données", 780);
    Button& read =
        button(node, "clickURLButton", "Lire le règlement", {0.5f, 0}, {0, 330}, {520, 110});
    Button& next = button(node, "nextPanelButton", "Continuer", {0.5f, 0}, {0, 170}, {520, 110});
    // The listener drops the new value, so `ShowNextButton` runs for ticking and unticking alike
    // and is not told which it was. The data toggle has no listener; it is handed on for the form.
    agreeRules.onValueChanged.add(rules, [&rules](bool) { rules.ShowNextButton(); });
    read.onClick.add(rules, [&rules] { rules.clickURL(); });
    next.onClick.add(rules, [&rules] { rules.clickNext(); });
    rules.textOptIn = optIn;
    rules.agreeToRules = agreeRules;
    rules.agreeToUseData = agreeData;
    rules.nextPanelButton = next;
    rules.wonSprite = wonTitle.node();
    rules.lostSprite = lostTitle.node();
    return rules;
}

// The consent toggle belongs to the rules panel, so that panel has to exist first. The form keeps
// a reference to it and can look at the choice when sending.
PanoForm& buildForm(Node& canvas, Toggle& agreeToUseData) {
    Node& node = panel(canvas, "pano_data", {960, 1400});
    auto& form = node.addComponent<PanoForm>();
    closeButton(node);
    line(node, "title", "Vos coordonnées", 150, 44);
    const FormRow email = row(node, "go_email", "E-mail", "if_email_oblig", 250);
    const FormRow nom = row(node, "go_nom", "Nom", "if_nom_oblig", 390);
    const FormRow prenom = row(node, "go_prenom", "Prénom", "if_prenom_oblig", 530);
    const FormRow societe = row(node, "go_societe", "Société", "if_societe_oblig", 670);
    // Two rows of 140 make up the group's 280, so the rows keep their step of 140: 670, 810, 950,
    // and then the extra row at 810 + 280 = 1090. A changed height means adjusting the offsets
    // after it by hand.
    Node& phoneAndBirth = node.createChild("go_telephone_datenaissance");
    rect(phoneAndBirth, {0, 1}, {1, 1}, {0, -810}, {0, 280});
    const FormRow telephone =
        row(phoneAndBirth, "go_telephone", "Téléphone", "if_telephone_oblig", 0);
    const FormRow naissance = row(phoneAndBirth, "go_datenaissance",
                                  "Date de naissance (JJ MM AAAA)", "if_dateNaissance_oblig", 140);
    const FormRow extra = row(node, "go_extra", "", "extra_oblig", 1090);

    form.if_email = rowField(email, "if_email");
    form.if_email->contentType = InputContentType::EmailAddress;
    form.if_nom = rowField(nom, "if_nom");
    form.if_prenom = rowField(prenom, "if_prenom");
    form.if_societe = rowField(societe, "if_societe");
    form.if_telephone = rowField(telephone, "if_telephone");
    form.if_telephone->contentType = InputContentType::PhoneNumber;
    form.if_JJ = field(*naissance.group, "if_JJ", {0, 0}, {0, 0}, {70, 0}, {120, 72});
    form.if_MM = field(*naissance.group, "if_MM", {0, 0}, {0, 0}, {210, 0}, {120, 72});
    form.if_AAAA = field(*naissance.group, "if_AAAA", {0, 0}, {0, 0}, {390, 0}, {200, 72});
    form.if_extra = rowField(extra, "if_extra");
    form.go_email = *email.group;
    form.go_nom = *nom.group;
    form.go_prenom = *prenom.group;
    form.go_societe = *societe.group;
    form.go_telephone_datenaissance = phoneAndBirth;
    form.go_telephone = *telephone.group;
    form.go_datenaissance = *naissance.group;
    form.go_extra = *extra.group;
    form.if_email_oblig = *email.mandatory;
    form.if_nom_oblig = *nom.mandatory;
    form.if_prenom_oblig = *prenom.mandatory;
    form.if_societe_oblig = *societe.mandatory;
    form.if_telephone_oblig = *telephone.mandatory;
    form.if_dateNaissance_oblig = *naissance.mandatory;
    // The extra row starts without a caption or a star. Its caption label is renamed, as `row`
    // gives the same name "caption" to every one, and is exposed as `extraLabel`.
    extra.mandatory->setText("");
    extra.caption->node().setName("extraLabel");
    form.extraLabel = *extra.caption;
    form.agreeToUseData = agreeToUseData;
    Button& send = button(node, "sendFormButton", "Envoyer", {0.5f, 0}, {0, 40}, {520, 110});
    send.onClick.add(form, [&form] { form.sendForm(); });
    return form;
}

// Returns the node, not the component: the caller needs it only to fit, hide and hand on the
// panel.
Node& buildWinPanel(Node& canvas) {
    Node& node = panel(canvas, "pano_gagne", {900, 640});
    auto& won = node.addComponent<PanoGagne>();
    closeButton(node);
    line(node, "title", "Bravo !", 130, 48).color = {1, 0.82f, 0.2f, 1};
    Label& message = line(node, "ui_msg", "", 300, 32);
    Button& gift =
        button(node, "openGiftButton", "Voir mon cadeau", {0.5f, 0}, {0, 100}, {520, 110});
    gift.onClick.add(won, [&won] { won.openGift(); });
    won.ui_msg = message;
    return node;
}

Node& buildMessagePanel(Node& canvas) {
    Node& node = panel(canvas, "pano_error", {900, 500});
    auto& error = node.addComponent<PanoError>();
    closeButton(node);
    Label& message = line(node, "ui_errorMsg", "", 250, 34);
    error.ui_errorMsg = message;
    return node;
}

}  // namespace

// The lambda holds the texture and passes it to each build, so widgets made from the template
// share one placeholder, which stays alive with the template.
NodeTemplate jeuWidgetTemplate(std::shared_ptr<Texture2D> placeholder) {
    return {"jeuWidget", [placeholder](Node& root) { buildCard(root, placeholder); }};
}

GamePanels buildGamePanels(Node& canvas) {
    PanoRegles& rules = buildRules(canvas);
    PanoForm& form = buildForm(canvas, *rules.agreeToUseData);
    Node& won = buildWinPanel(canvas);
    Node& message = buildMessagePanel(canvas);
    // One loop treats the four alike, so a new panel must join this list or it would start out
    // visible and unfitted.
    for (Node* gamePanel : {&rules.node(), &form.node(), &won, &message}) {
        gamePanel->addComponent<PanelFit>();
        gamePanel->setActive(false);
    }
    return {&rules, &form, &won, &message};
}

void buildGame(Node& canvas, ContentManager2& manager, std::shared_ptr<Texture2D> placeholder) {
    manager.jeuWidget = jeuWidgetTemplate(std::move(placeholder));
    const GamePanels panels = buildGamePanels(canvas);
    // `GamePanels` gives the first two as components and the last two as nodes, hence the
    // different access.
    manager.pano_regles = panels.rules->node();
    manager.pano_data = panels.form->node();
    manager.pano_error = *panels.message;
    manager.pano_gagne = *panels.won;
}

}  // namespace korvel
