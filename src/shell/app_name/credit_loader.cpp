/*
 * Fills the information page from two requests made one after the other: the application record
 * first, then the logo it names. start launches getCredit as a routine, which is suspended at each
 * co_await until the answer is there. Without a usable record the page keeps its built texts; a
 * failed logo is only logged, and the colour is still applied. logo_ holds the downloaded texture
 * until onDestroy destroys it.
 */
#include "shell/app_name/credit_loader.h"

#include "ar/content_manager2.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/sprite.h"
#include "engine/render/texture2d.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "platform/content_server.h"
#include "platform/http_client.h"
#include "shell/application_record.h"
#include "shell/rich_text_html_interpreter.h"

namespace korvel {

namespace {

void setText(const Ref<Label>& label, std::string text) {
    if (label)
        label->setText(std::move(text));
}

}  // namespace

void CreditLoader::start() {
    startRoutine(getCredit());
}

void CreditLoader::onDestroy() {
    if (logo_)
        logo_->destroy();
    logo_.reset();
}

// Without a content manager the name comes from the static that SplashTimer::start fills in.
std::string CreditLoader::applicationName() const {
    return contentManager ? contentManager->appName : ContentManager2::baseName;
}

// Each co_return sets finished_ first, so that finished() turns true on failure too; a new early
// exit must do the same.
Routine CreditLoader::getCredit() {
    auto* http = world().service<HttpClient>();
    const auto* server = world().service<ContentServer>();
    if (!http || !server) {
        log::error("CreditLoader: no HTTP client or content server; the page keeps its texts");
        finished_ = true;
        co_return;
    }
    const std::string address =
        server->baseUrl + "index.php?WSC/get_app_info/" + applicationName() + "/";
    log::info("URL = " + address);
    HttpRequest request = http->getText(address);
    co_await request;
    if (!request.error().empty()) {
        log::error("Application record " + address + ": " + request.error());
        finished_ = true;
        co_return;
    }
    const auto record = readApplicationRecord(request.text());
    if (!record) {
        // Treated as a failed request: the page keeps the texts it was built with.
        log::error("Application record " + address + ": no \"application_info\" object");
        finished_ = true;
        co_return;
    }
    setText(titre, record->titre);
    setText(textPro, replaceAll(record->description, "<br />", "\n"));
    setText(mail, record->mail);
    setText(tel, record->tel);
    if (Arthour) {
        // Interpret works from inputText and leaves its result in outputText, so these three steps
        // must keep their order.
        Arthour->inputText = record->disclaimer;
        Arthour->Interpret();
        setText(cgu, Arthour->outputText);
    }
    const std::string colour = record->couleur;

    HttpRequest logoRequest = http->getTexture(record->logo_application);
    co_await logoRequest;
    if (logoRequest.error().empty()) {
        try {
            auto texture = logoRequest.texture();
            // One sprite covers the whole texture and serves all three images; at 100 pixels per
            // unit, a logo 200 pixels wide is 2 units wide.
            auto sprite = Sprite::create(texture,
                                         Rect{0, 0, static_cast<float>(texture->width()),
                                              static_cast<float>(texture->height())},
                                         {0.5f, 0.5f}, 100.0f);
            for (const Ref<Image>* image :
                 {&channelLogoPortrait, &channelLogoLandscape, &channelLogoCGU})
                if (*image)
                    (*image)->sprite = sprite;
            // An earlier logo is destroyed only after the images above have the new sprite.
            if (logo_)
                logo_->destroy();
            logo_ = std::move(texture);
        } catch (const HttpContentError& e) {
            log::error("Application logo: " + std::string(e.what()));
        }
    } else {
        log::error("Application logo " + logoRequest.url() + ": " + logoRequest.error());
    }
    applyColour(colour);
    finished_ = true;
}

// The format is checked before the colour enters the label's markup. With #FF6600 in the record,
// each #008CB2 in the text becomes #FF6600, and a second call then finds no default left to
// replace.
void CreditLoader::applyColour(const std::string& colour) {
    if (!etape1)
        return;
    if (!isBrandColour(colour)) {
        log::warning("Application record: the colour \"" + colour +
                     "\" is not # and six hexadecimal digits; " + kDefaultColour + " is kept");
        return;
    }
    etape1->setText(replaceAll(etape1->text(), kDefaultColour, colour));
}

}  // namespace korvel
