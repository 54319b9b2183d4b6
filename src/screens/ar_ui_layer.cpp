/*
 * Builds the node tree of the AR screen's interface layer: first-launch terms, terms and credits
 * sections, two tutorials and two burger menu layouts. buildArUiLayer() creates the UIManager
 * first; the builders then add nodes, wire their buttons to it and store in its fields what it has
 * to reach. Panels slide between anchor points made on the edges of an area, so the anchors are
 * made before the panels that use them. The portrait and landscape variants are built side by
 * side, not when the screen turns.
 */
#include "screens/ar_ui_layer.h"

#include <memory>
#include <string>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/toggle.h"
#include "engine/ui/toggle_group.h"
#include "screens/ui_nodes.h"
#include "shell/check_for_orientation.h"
#include "stats/stats_manager.h"
#include "ui/ui_manager.h"

namespace korvel {

namespace {

// Every text of the layer, in one place.
struct Texts {
    const char* accept = "J'accepte";
    const char* termsTitle = "Conditions générales d'utilisation";
    const char* terms =
        "korvel affiche les contenus associés aux affiches, flyers et cartes de visite que vous "
        "scannez. Pour cela, l'application envoie l'identifiant du marqueur reconnu au serveur "
        "de contenus, ainsi que des statistiques d'usage anonymes : marqueurs ouverts, durée de "
        "consultation, contenus lus. Aucune photo n'est envoyée sans votre action.";
    const char* creditsTitle = "Crédits";
    const char* credits = "korvel, réalité augmentée sur marqueurs.";
    const char* help = "Aide";
    const char* cgu = "CGU";
    const char* creditsEntry = "Crédits";
    const char* ra = "Scanner";
    const char* quit = "Quitter";
    const char* close = "Fermer";
    const char* next = "Suivant";
    const char* done = "Terminer";
    const char* menu = "Menu";
    const char* pages[3] = {
        "Visez une affiche, un flyer ou une carte de visite korvel.",
        "Touchez un contenu pour le lire, l'agrandir ou l'ouvrir.",
        "Si vous perdez le marqueur, les contenus restent à l'écran.",
    };
};
const Texts kTexts;

constexpr Color kScreenColour{0.05f, 0.06f, 0.09f, 0.96f};

// Pointers into the nodes edgeAnchors() creates; they own nothing and last as long as those nodes.
struct Anchors {
    RectTransform* top;
    RectTransform* bottom;
    RectTransform* left;
    RectTransform* right;
};

// Four points on the edges of `area`, the distances a full-size panel of it slides.
Anchors edgeAnchors(Node& area) {
    const auto at = [&area](const char* name, Vector2 point) {
        Node& node = area.createChild(name);
        return &rect(node, point, point, {0, 0}, {1, 1});
    };
    return {at("anchorTop", {0.5f, 1}), at("anchorBottom", {0.5f, 0}), at("anchorLeft", {0, 0.5f}),
            at("anchorRight", {1, 0.5f})};
}

Node& fullScreen(Node& parent, std::string name, Color colour = kScreenColour) {
    Node& node = parent.createChild(std::move(name));
    // Anchored from corner to corner with no size added, so it fills whatever parent it gets: the
    // layer for a section, the menu area for a menu body.
    rect(node, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    node.addComponent<Image>().color = colour;
    return node;
}

Label& textBlock(Node& parent, std::string name, std::string text, float size, Vector2 anchorMin,
                 Vector2 anchorMax) {
    Label& l = label(parent, std::move(name), std::move(text), size);
    // The last pair is added to the stretched size: the block is 80 units narrower than its
    // parent.
    rect(l.node(), anchorMin, anchorMax, {0, 0}, {-80, 0});
    return l;
}

// The anchors passed decide the travel: sections use those of the layer, a menu body those of its
// narrower area. The panel is only set up here; the callers hand it to the UIManager or the menu.
DynamicObject& slidingPanel(Node& node, const Anchors& anchors, DynamicObject::Transition way) {
    auto& panel = node.addComponent<DynamicObject>();
    panel.showTransition = way;
    panel.updateAuto = true;
    panel.anchorTop = anchors.top;
    panel.anchorBottom = anchors.bottom;
    panel.anchorLeft = anchors.left;
    panel.anchorRight = anchors.right;
    return panel;
}

// Describes a fade of duration 0.4 and returns the view, which the callers store in the UIManager;
// nothing here starts it.
TweenAnimView& fadeIn(Label& title) {
    auto& view = title.node().addComponent<TweenAnimView>();
    TweenAnim fade;
    fade.animType = TweenAnim::AnimType::FADE;
    fade.animParam = 1.0f;
    fade.animDuration = 0.4f;
    view.anims.push_back(fade);
    return view;
}

void buildFirstLaunch(Node& canvas, UIManager& ui) {
    // A node of its own, which lets the manager handle the backdrop and the terms separately.
    Node& background = fullScreen(canvas, "firstLaunchBackground", Color::black());
    Node& screen = fullScreen(canvas, "firstLaunch");
    textBlock(screen, "title", kTexts.termsTitle, 52, {0, 0.8f}, {1, 0.95f});
    textBlock(screen, "terms", kTexts.terms, 36, {0, 0.3f}, {1, 0.8f});
    Button& accept = button(screen, "ValidateCGU", kTexts.accept, {0.5f, 0}, {0, 200}, {520, 140});
    accept.onClick.add(ui, [&ui] { ui.ValidateCGU(); });
    ui.firstLaunch = screen;
    ui.firstLaunchBackground = background;
}

void buildTerms(Node& canvas, const Anchors& anchors, UIManager& ui) {
    Node& section = fullScreen(canvas, "cgu");
    ui.cguDynamicObj = slidingPanel(section, anchors, DynamicObject::Transition::SLIDEUP);
    ui.cguTweenAnim =
        fadeIn(textBlock(section, "title", kTexts.termsTitle, 52, {0, 0.85f}, {1, 0.95f}));
    Node& view = section.createChild("cguScrollView");
    // The view takes the band between 20 % and 85 % of the height, leaving the top for the title
    // and the bottom for the close button.
    rect(view, {0, 0.2f}, {1, 0.85f}, {0, 0}, {-80, 0});
    Node& content = view.createChild("cguText");
    // The text is 1600 units tall and tied to the view's top edge. The pivot set next, at its own
    // top, makes it hang down from there, so it opens on the first lines.
    rect(content, {0, 1}, {1, 1}, {0, 0}, {0, 1600});
    content.getComponent<RectTransform>()->setPivot({0.5f, 1});
    auto& text = content.addComponent<Label>();
    text.setText(kTexts.terms);
    text.fontSize = 36;
    text.color = Color::white();
    auto& scroll = view.addComponent<ScrollRect>();
    scroll.content = *content.getComponent<RectTransform>();
    scroll.horizontal = false;
    Node& bar = section.createChild("cguScrollbar");
    // The same band as the view, so the bar is as tall as the visible part of the text. With
    // centred pivots it covers 8 to 32 units from the right edge (20 minus and plus 12), within
    // the 40 the view leaves free there.
    rect(bar, {1, 0.2f}, {1, 0.85f}, {-20, 0}, {24, 0});
    bar.addComponent<Image>().color = kPanelColour;
    Node& handle = bar.createChild("handle");
    rect(handle, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    handle.addComponent<Image>().color = Color::white();
    auto& scrollbar = bar.addComponent<Scrollbar>();
    scrollbar.handleRect = *handle.getComponent<RectTransform>();
    scroll.setVerticalScrollbar(&scrollbar);
    Button& close =
        button(section, "closeCGUButton", kTexts.close, {0.5f, 0}, {0, 140}, {360, 120});
    close.onClick.add(ui, [&ui] { ui.BackToRa(); });
    ui.cgu = section;
    ui.cguScrollbar = scrollbar;
    ui.closeCGUButton = close.node();
}

void buildCredits(Node& canvas, const Anchors& anchors, UIManager& ui) {
    Node& section = fullScreen(canvas, "credits");
    ui.creditsDynamicObj = slidingPanel(section, anchors, DynamicObject::Transition::SLIDEUP);
    ui.creditsTweenAnim =
        fadeIn(textBlock(section, "title", kTexts.creditsTitle, 52, {0, 0.85f}, {1, 0.95f}));
    textBlock(section, "text", kTexts.credits, 40, {0, 0.3f}, {1, 0.85f});
    // A band the manager slides out of view when it starts.
    Node& panel = section.createChild("creditsPanel");
    rect(panel, {0, 0.25f}, {1, 0.27f}, {0, 0}, {0, 0});
    panel.addComponent<Image>().color = kButtonColour;
    // Unlike the section, which uses the layer's anchors, this band gets anchors made on the
    // section itself, so its slide is measured within the section.
    ui.creditsPanel =
        slidingPanel(panel, edgeAnchors(section), DynamicObject::Transition::SLIDELEFT);
    Button& back = button(section, "BackToRa", kTexts.close, {0.5f, 0}, {0, 140}, {360, 120});
    back.onClick.add(ui, [&ui] { ui.BackToRa(); });
    ui.credits = section;
}

// One tutorial: three pages that slide in from the right; the last one leads back to the AR
// view.
struct Tutorial {
    Node* root;
    PageTransition* pages;
    // The forward button of page 1; those of later pages are not handed out.
    Node* firstForward;
};
Tutorial buildTutorial(Node& canvas, const Anchors& anchors, const std::string& name,
                       UIManager& ui) {
    Node& root = canvas.createChild(name);
    rect(root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& set = root.addComponent<PageTransition>();
    set.anchorTop = anchors.top;
    set.anchorBottom = anchors.bottom;
    set.anchorLeft = anchors.left;
    set.anchorRight = anchors.right;
    Page* previous = nullptr;
    Node* firstForward = nullptr;
    Page* pages[3];
    // First pass: create the pages and link them both ways. A button needs the page it leads to,
    // so buttons wait for the second pass, when all three pages exist. Page 1 gets no previous
    // page and page 3 no next one.
    for (int i = 0; i < 3; ++i) {
        Node& node = fullScreen(root, "page" + std::to_string(i + 1));
        Page& page = node.addComponent<Page>();
        page.showTransition = DynamicObject::Transition::SLIDELEFT;
        page.isFirstPage = i == 0;
        textBlock(node, "text", kTexts.pages[i], 44, {0, 0.4f}, {1, 0.7f});
        pages[i] = &page;
        if (previous) {
            previous->nextPages = {&page};
            page.previousPages = {previous};
        }
        set.pages.push_back(&page);
        previous = &page;
    }
    for (int i = 0; i < 3; ++i) {
        Node& node = pages[i]->node();
        if (i < 2) {
            Page* target = pages[i + 1];
            // Page 1 gets next_page2 and page 2 next_page3; the last page takes the else branch
            // below.
            Button& forward = button(node, "next_" + target->node().name(), kTexts.next, {0.5f, 0},
                                     {0, 200}, {400, 130});
            // `target` is a local pointer and is captured by value; `set` refers to a component on
            // the root node, so that reference stays valid after this function returns.
            forward.onClick.add(set, [&set, target] { set.GotoSpecificPage(target); });
            if (i == 0)
                firstForward = &forward.node();
        } else {
            Button& done = button(node, "BackToRa", kTexts.done, {0.5f, 0}, {0, 200}, {400, 130});
            done.onClick.add(ui, [&ui] { ui.BackToRa(); });
        }
    }
    return {&root, &set, firstForward};
}

// Declares one state and the four flags of the menu icon, without transitions. Each call makes a
// controller of its own, so the icons of the two layouts do not share one.
std::shared_ptr<AnimatorController> burgerIconStates() {
    auto controller = std::make_shared<AnimatorController>();
    controller->addState("Idle").addBool("Opened").addBool("Opening").addBool("Closed").addBool(
        "Closing");
    return controller;
}

// One layout of the burger menu: the toggle at the top left, its icon, and a body that slides
// in from the left over `width` (a fraction of the screen), holding the section entries and the
// quit button.
OrientedMode buildMenuLayout(Node& canvas, ScreenOrientation orientation, float width,
                             MenuBurger& menu, UIManager& ui, ToggleGroup*& group) {
    const std::string suffix =
        orientation == ScreenOrientation::Portrait ? "Portrait" : "Landscape";
    OrientedMode mode;
    mode.orientation = orientation;
    Node& area = canvas.createChild("menuArea" + suffix);
    // A width of 0.8 gives 864 units on a portrait screen 1080 wide, 0.4 gives 768 on a landscape
    // one 1920 wide. The anchors come from this area, so the body slides by that width and not by
    // the whole screen.
    rect(area, {0, 0}, {width, 1}, {0, 0}, {0, 0});
    const Anchors anchors = edgeAnchors(area);
    Node& bodyNode = fullScreen(area, "menuBody" + suffix, kPanelColour);
    DynamicObject& body = slidingPanel(bodyNode, anchors, DynamicObject::Transition::SLIDERIGHT);
    body.updateAuto = false;  // the menu lays its bodies out itself when the screen turns
    // The menu counts as opened or closed when the slide has ended, not when it starts.
    body.onShowTransitionDoneAction.add(menu, [&menu] { menu.SetOpenedStatus(); });
    body.onHideTransitionDoneAction.add(menu, [&menu] { menu.SetClosedStatus(); });
    mode.menuBody = body;

    Node& entries = bodyNode.createChild("togglegroup" + suffix);
    rect(entries, {0, 0.35f}, {1, 0.85f}, {0, 0}, {-60, 0});
    // Handed back through the reference parameter, and created before the loop because each toggle
    // joins it.
    group = &entries.addComponent<ToggleGroup>();
    // The entries only say which section is open: none is forced on when the menu appears, which
    // would switch the section.
    group->allowSwitchOff = true;
    // Pairs a node name and its text with a UIManager method, so that one loop can wire the four
    // entries.
    struct Entry {
        const char* name;
        const char* text;
        void (UIManager::*handler)(bool);
    };
    const Entry list[] = {{"OnRA", kTexts.ra, &UIManager::OnRA},
                          {"OnTutoClicked", kTexts.help, &UIManager::OnTutoClicked},
                          {"OnCGU", kTexts.cgu, &UIManager::OnCGU},
                          {"OnCredits", kTexts.creditsEntry, &UIManager::OnCredits}};
    for (int i = 0; i < 4; ++i) {
        const Entry& e = list[i];
        Node& node = entries.createChild(e.name);
        // Four equal rows from the top: i = 0 spans 0.75 to 1, i = 3 spans 0 to 0.25. The -16
        // leaves a gap between rows.
        rect(node, {0, 1 - (i + 1) * 0.25f}, {1, 1 - i * 0.25f}, {0, 0}, {0, -16});
        auto& image = node.addComponent<Image>();
        image.color = kButtonColour;
        auto& toggle = node.addComponent<Toggle>();
        toggle.targetGraphic = image;
        toggle.setGroup(group);
        // Copied out because the callback runs after `list`, a local array, is gone.
        const auto handler = e.handler;
        toggle.onValueChanged.add(ui, [&ui, handler](bool on) { (ui.*handler)(on); });
        label(node, "Text", e.text, 40);
    }
    Button& quit = button(bodyNode, "OnQuit", kTexts.quit, {0.5f, 0}, {0, 160}, {360, 120});
    quit.onClick.add(ui, [&ui] { ui.OnQuit(); });

    // A child of the canvas and not of the body, so it stays in place while the body slides.
    Button& toggle = button(canvas, "ToggleMenu", kTexts.menu, {0, 0}, {130, 110}, {220, 120});
    toggle.onClick.add(menu, [&menu, &ui] {
        menu.ToggleMenu();
        ui.OpenMenu();
    });
    Node& icon = toggle.node().createChild("iconMenu");
    auto& animator = icon.addComponent<Animator>();
    animator.controller = burgerIconStates();
    mode.toggleMenuButtonStyle = toggle;
    mode.iconMenu = animator;
    return mode;
}

}  // namespace

Ref<UIManager> buildArUiLayer(World& world, Node& canvas) {
    Node& layer = canvas.createChild("UILayer");
    World::BuildScope scope(world, layer);
    rect(layer, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    layer.createChild("OrientationWatcher").addComponent<CheckForOrientation>();
    // Created before the sections, because their builders capture it in button callbacks and fill
    // its fields.
    auto& ui = layer.createChild("UIManager").addComponent<UIManager>();
    ui.sendStatsDone = &StatsManager::sendStatsDone;
    const Anchors anchors = edgeAnchors(layer);
    const Tutorial portrait = buildTutorial(layer, anchors, "tutoPortrait", ui);
    const Tutorial landscape = buildTutorial(layer, anchors, "tutoLandscape", ui);
    ui.tutoPortrait = *portrait.root;
    ui.pagePortraitTransition = *portrait.pages;
    ui.tutoPortraitNextPage1Button = *portrait.firstForward;
    ui.tutoLandscape = *landscape.root;
    ui.pageLandscapeTransition = *landscape.pages;
    ui.tutoLandscapeNextPage1Button = *landscape.firstForward;
    buildTerms(layer, anchors, ui);
    buildCredits(layer, anchors, ui);

    auto& menu = layer.createChild("menuPanel").addComponent<MenuBurger>();
    // Filled in by buildMenuLayout() through its reference parameter, so they must not be
    // dereferenced before both calls below.
    ToggleGroup* portraitEntries = nullptr;
    ToggleGroup* landscapeEntries = nullptr;
    // Both layouts refer to this one menu and the same UIManager; the orientation stored in each
    // mode tells them apart.
    menu.modes.push_back(
        buildMenuLayout(layer, ScreenOrientation::Portrait, 0.8f, menu, ui, portraitEntries));
    menu.modes.push_back(
        buildMenuLayout(layer, ScreenOrientation::LandscapeLeft, 0.4f, menu, ui, landscapeEntries));
    ui.menuPanel = menu;
    ui.togglegroupPortrait = *portraitEntries;
    ui.togglegroupLandscape = *landscapeEntries;

    buildFirstLaunch(layer, ui);
    return ui;
}

}  // namespace korvel
