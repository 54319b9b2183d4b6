/*
 * Assembles the information screen in code and hands its labels, icons, logos and scrollbar to a
 * CreditLoader through that component's fields. Fixed texts are set here, while the mail, phone
 * and terms labels start empty and wait for the loader. The scrolled text and its bar are also
 * given to a CreditsLayout, together with the portrait and landscape logos. The terms are a second
 * page on the same canvas, hidden at first and switched on and off by buttons, with no scene
 * change.
 */
#include "screens/mode_credits.h"

#include <memory>
#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/ui/mask.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "screens/credits_layout.h"
#include "screens/shell_nodes.h"
#include "screens/shell_pictures.h"
#include "screens/shell_texts.h"
#include "screens/ui_nodes.h"
#include "shell/app_name/credit_loader.h"
#include "shell/main_menu_manager.h"
#include "shell/open_url.h"

namespace korvel {

namespace {

// Has to reach past the last button of the page: at an offset of 1070 with a height of 120, that
// one ends at 1190 at the lowest.
constexpr float kContentHeight = 1240;

// A text of the scrolled page, `top` reference pixels below the page's top edge.
Label& pageText(Node& content, std::string name, std::string text, float size, float top,
                float height, float indent = 0) {
    // The width is given relative to the page, so it follows the screen. Without an indent, 20
    // pixels stay free on each side. An indent of 200 makes the text 240 narrower than the page
    // and moves its middle 100 to the right, which leaves 220 free on the left for an icon and
    // still 20 on the right.
    Label& l = label(content, std::move(name), std::move(text), size);
    // Anchored at the top edge, the rectangle hangs from its top.
    rect(l.node(), {0, 1}, {1, 1}, {indent / 2, -top}, {-40 - indent, height});
    return l;
}

Image& icon(Node& content, std::string name, std::shared_ptr<Texture2D> texture, float top) {
    Image& image = picture(content, std::move(name), std::move(texture));
    // The 5 pixels centre the 90 pixel icon on a text row 100 high that has the same top: for 510,
    // the icon spans 515 to 605 and the row 510 to 610.
    rect(image.node(), {0, 1}, {0, 1}, {60, -top - 5}, {90, 90});
    return image;
}

// The record's logo, placed by the layouts; a grey disc until the record comes.
Image& logo(Node& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax) {
    Node& node = parent.createChild(std::move(name));
    rect(node, anchorMin, anchorMax, {0, 0}, {0, 0});
    auto& image = node.addComponent<Image>();
    // The logo is fitted into its rectangle without distortion, whatever the shape of the picture.
    image.preserveAspect = true;
    image.raycastTarget = false;
    image.color = Color::white();
    return image;
}

Scrollbar& scrollbar(Node& page, ScrollRect& scroll) {
    Node& bar = page.createChild("scrollbarCredit");
    // The vertical anchors repeat those of the scroll view, so both span the same height; change
    // them together. Both horizontal anchors are equal, so the width is the fixed 20 pixels.
    rect(bar, {0.96f, 0.04f}, {0.96f, 0.72f}, {0, 0}, {20, 0});
    bar.addComponent<Image>().color = kPanelColour;
    Node& handle = bar.createChild("handle");
    rect(handle, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    handle.addComponent<Image>().color = Color::white();
    auto& s = bar.addComponent<Scrollbar>();
    s.handleRect = *handle.getComponent<RectTransform>();
    scroll.setVerticalScrollbar(&s);
    return s;
}

// The loader receives the label and logo of this page while it is still hidden, so they can be
// filled before the page is first opened.
Node& buildTermsPage(Node& canvas, CreditLoader& loader) {
    Node& page = shellBackground(canvas, "CGUPage");
    loader.channelLogoCGU = logo(page, "channelLogoCGU", {0.35f, 0.84f}, {0.65f, 0.96f});
    Label& title = label(page, "title", kShellTexts.terms, 52);
    rect(title.node(), {0, 0.76f}, {1, 0.83f}, {0, 0}, {-80, 0});
    Label& cgu = label(page, "cgu", "", 36);
    rect(cgu.node(), {0.05f, 0.16f}, {0.95f, 0.75f}, {0, 0}, {0, 0});
    cgu.alignment = TextAnchor::UpperLeft;
    // The links are tapped on the label itself, so it has to take pointer hits, unlike the logos.
    cgu.raycastTarget = true;
    cgu.node().addComponent<RichTextOpenUrl>().urls = termsLinks();
    loader.cgu = cgu;
    Button& close = button(page, "hideCGU", kShellTexts.close, {0.5f, 0}, {0, 110}, {420, 120});
    close.onClick.add(page, [&page] { page.setActive(false); });
    page.setActive(false);
    return page;
}

}  // namespace

// Each pair holds the HTML first and its replacement second. The entry that opens an anchor stops
// just before the address, so the address and the rest of the tag stay in place and become the
// link's id. The colour opens outside the link, which is why the closing entry ends the link first
// and the colour second. Underline tags are dropped and their text stays.
std::vector<Tag> disclaimerTags() {
    return {{"<b>", "<b>"},
            {"</b>", "</b>"},
            {"<strong>", "<b>"},
            {"</strong>", "</b>"},
            {"<i>", "<i>"},
            {"</i>", "</i>"},
            {"<em>", "<i>"},
            {"</em>", "</i>"},
            {"<a href=\"", "<color=#5AB4FF><link=\""},
            {"</a>", "</link></color>"},
            {"<br>", "/n"},
            {"<br/>", "/n"},
            {"<p>", ""},
            {"</p>", "/n"},
            {"<u>", ""},
            {"</u>", ""}};
}

// The ids are themselves addresses, because disclaimerTags() turns an anchor's address into the id
// of its link.
std::vector<LinkInfos> termsLinks() {
    return {{"https://www.example.org/korvel/confidentialite",
             "https://www.example.org/korvel/confidentialite"},
            {"https://www.example.org/korvel", kWebsiteUrl}};
}

void buildModeCredits(World& world) {
    // The AR controller starts first: it takes the splash's name, which the page then asks for.
    Node& controller = world.createNode("ContentManager2");
    auto& manager = controller.addComponent<ContentManager2>();

    Node& canvas = screenCanvas(world);
    Node& page = shellBackground(canvas, "MODE_Credits");
    auto& loader = page.addComponent<CreditLoader>();
    loader.contentManager = manager;
    loader.Arthour = std::make_shared<RichTextHTMLInterpreter>();
    loader.Arthour->tags = disclaimerTags();

    Label& heading = label(page, "heading", kShellTexts.creditsTitle, 56);
    rect(heading.node(), {0.3f, 0.93f}, {0.7f, 0.99f}, {0, 0}, {0, 0});
    auto& menu = page.addComponent<MainMenuManager>();
    Button& back = button(page, "launch_MainMenu", kShellTexts.back, {0, 1}, {30, -30}, {240, 90});
    back.onClick.add(menu, [&menu] { menu.launch_MainMenu(); });

    // One logo for each orientation. Both go to the loader and to the layout below.
    Image& portraitLogo = logo(page, "channelLogoPortrait", {0.3f, 0.74f}, {0.7f, 0.92f});
    Image& landscapeLogo = logo(page, "channelLogoLandscape", {0.04f, 0.3f}, {0.3f, 0.8f});
    loader.channelLogoPortrait = portraitLogo;
    loader.channelLogoLandscape = landscapeLogo;

    Node& view = page.createChild("creditScrollView");
    rect(view, {0.04f, 0.04f}, {0.93f, 0.72f}, {0, 0}, {0, 0});
    view.addComponent<Image>().color = Color{1, 1, 1, 0.04f};
    view.addComponent<Mask>();
    Node& content = view.createChild("creditText");
    rect(content, {0, 1}, {1, 1}, {0, 0}, {0, kContentHeight});
    // With the pivot on the top edge and no offset, the page starts at the top of the view, and a
    // change of kContentHeight moves only its lower end.
    content.getComponent<RectTransform>()->setPivot({0.5f, 1});
    auto& scroll = view.addComponent<ScrollRect>();
    scroll.content = *content.getComponent<RectTransform>();
    scroll.horizontal = false;
    // The bar hangs below the page and not below the view, so it stays outside the masked area.
    loader.scrollbarCredit = scrollbar(page, scroll);

    auto& layout = page.addComponent<CreditsLayout>();
    layout.portraitLogo = portraitLogo.node();
    layout.landscapeLogo = landscapeLogo.node();
    layout.text = *view.getComponent<RectTransform>();
    // Read back through the loader, so the scrollbar must have been assigned before this point.
    layout.bar = *loader.scrollbarCredit->node().getComponent<RectTransform>();

    // The rows are placed by hand and do not flow: title 30 to 120, description 130 to 490, mail
    // 510 to 610, phone 620 to 720, last text 740 to 880, then the buttons. Making one taller
    // means moving those below it and checking kContentHeight.
    loader.titre = pageText(content, "titre", kShellTexts.creditsTitle, 56, 30, 90);
    Label& description = pageText(content, "textPro", kShellTexts.creditsWaiting, 36, 130, 360);
    description.alignment = TextAnchor::UpperCenter;
    loader.textPro = description;
    loader.icone_mail = icon(content, "icone_mail", mailIcon(), 510);
    loader.mail = pageText(content, "mail", "", 38, 510, 100, 200);
    loader.mail->alignment = TextAnchor::MiddleLeft;
    loader.icone_phone = icon(content, "icone_phone", phoneIcon(), 620);
    loader.tel = pageText(content, "tel", "", 38, 620, 100, 200);
    loader.tel->alignment = TextAnchor::MiddleLeft;
    loader.etape1 = pageText(content, "etape1", kShellTexts.etape1, 40, 740, 140);

    Button& terms = button(content, "showCGU", kShellTexts.terms, {0.5f, 1}, {0, -920}, {640, 120});
    Button& website =
        button(content, "OpenURL", kShellTexts.website, {0.5f, 1}, {0, -1070}, {640, 120});
    website.node().addComponent<OpenURL>().url = kWebsiteUrl;

    // Comes after the loader, whose fields it fills, and before the handler that captures the page
    // by reference.
    Node& termsPage = buildTermsPage(canvas, loader);
    terms.onClick.add(termsPage, [&termsPage] { termsPage.setActive(true); });
}

}  // namespace korvel
