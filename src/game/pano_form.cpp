/*
 * Shows the fields that the display flags ask for, checks what was typed and registers it with the
 * content server through a single address. sendForm stops at the first failed check; otherwise it
 * starts the sendEmail_IMP routine, which waits for the answer, reads its data.game object and
 * opens either the win panel or the message panel. Flags, token and names are read straight from
 * the public fields, so they have to be set before init and sendForm run.
 */
#include "game/pano_form.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/node.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/toggle.h"
#include "game/pano_error.h"
#include "game/pano_gagne.h"
#include "platform/content_server.h"
#include "platform/device.h"
#include "platform/http_client.h"
#include "platform/url_encoding.h"

namespace korvel {

namespace {

void show(const Ref<Node>& group, bool shown) {
    if (group)
        group->setActive(shown);
}

void mark(const Ref<Label>& label, bool shown) {
    if (label)
        label->setText(shown ? "*" : "");
}

std::string typed(const Ref<InputField>& field) {
    return field ? field->text() : std::string{};
}

// A value as one piece of the address: only letters, digits and "-._~" stay as they are.
std::string piece(const std::string& value) {
    // Slashes and semicolons separate the parts of the address, so one typed by the player has to
    // be encoded or it would shift every part after it: "a;b" becomes "a%3Bb".
    return percentEncodeUnreserved(value);
}

// data.game.<key> when it is a string.
const nlohmann::json* gameText(const nlohmann::json& answer, const char* key) {
    // Each level is tested before the next is looked up, so an answer of another shape gives null
    // instead of an exception. The discarded value left by a failed parse is not an object and
    // ends here too.
    if (!answer.is_object())
        return nullptr;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return nullptr;
    const auto game = data->find("game");
    if (game == data->end() || !game->is_object())
        return nullptr;
    const auto value = game->find(key);
    if (value == game->end() || !value->is_string())
        return nullptr;
    // Points into `answer`, so it is valid only as long as that object lives.
    return &*value;
}

std::string gameString(const nlohmann::json& answer, const char* key) {
    const nlohmann::json* value = gameText(answer, key);
    return value ? value->get<std::string>() : std::string{};
}

}  // namespace

void PanoForm::start() {
    init();
}

void PanoForm::init() {
    show(go_email, display_email);
    show(go_nom, display_nom);
    show(go_prenom, display_prenom);
    show(go_societe, display_societe);
    show(go_telephone, display_telephone);
    show(go_datenaissance, display_datenaissance);
    show(go_extra, display_extra);
    // The asterisk follows the same flag as the field itself, since every field that is shown is
    // also mandatory in sendForm.
    mark(if_email_oblig, display_email);
    mark(if_nom_oblig, display_nom);
    mark(if_prenom_oblig, display_prenom);
    mark(if_societe_oblig, display_societe);
    mark(if_telephone_oblig, display_telephone);
    mark(if_dateNaissance_oblig, display_datenaissance);
    if (extraLabel)
        extraLabel->setText(extraStr + (display_extra ? " *" : ""));
}

void PanoForm::showError(const std::string& message) {
    if (!panoError)
        return;
    if (auto* panel = panoError->getComponent<PanoError>()) {
        // The text goes in through init before the panel is activated, so the panel opens with the
        // new message.
        panel->errorMsg = message;
        panel->init();
    }
    panoError->setActive(true);
}

void PanoForm::sendForm() {
    const std::string email = typed(if_email);
    std::string failure;
    // One chain, so only the first failure is reported, and a hidden field cannot block the form
    // because its flag is tested first. The address check only looks for an '@': "anna" is
    // refused, "anna@home" passes.
    if (display_email && email.empty())
        failure = "Le champ 'e-mail' est obligatoire";
    else if (display_email && email.find('@') == std::string::npos)
        failure = "Le champ 'e-mail' est invalide";
    else if (display_nom && typed(if_nom).empty())
        failure = "Le champ 'nom' est obligatoire";
    else if (display_prenom && typed(if_prenom).empty())
        failure = "Le champ 'prénom' est obligatoire";
    else if (display_societe && typed(if_societe).empty())
        failure = "Le champ 'société' est obligatoire";
    else if (display_telephone && typed(if_telephone).empty())
        failure = "Le champ 'téléphone' est obligatoire";
    else if (display_datenaissance &&
             (typed(if_JJ).empty() || typed(if_MM).empty() || typed(if_AAAA).empty()))
        failure = "Le champ 'date de naissance' est obligatoire";
    else if (display_extra && typed(if_extra).empty())
        failure = "Le champ '" + extraStr + "' est obligatoire";
    if (!failure.empty()) {
        showError(failure);
        return;
    }
    startRoutine(sendEmail_IMP());
}

std::string PanoForm::registrationUrl(const std::string& base, const std::string& deviceId) const {
    // "index.php" is appended directly, so `base` must already end with a slash. The parts are
    // positional up to the e-mail and name;value pairs after it. Hidden or unset fields keep their
    // place: an empty name gives "nom;;", and 5, 3 and 1990 give "datenaissance;5-3-1990;".
    std::string url = base + "index.php?WSC/send_content/";
    url += piece(markerUID) + "/";
    url += piece(appName) + "/";
    url += piece(deviceId) + "/game_add_mail/";
    url += piece(token) + "/";
    url += piece(typed(if_email)) + "/";
    url += "nom;" + piece(typed(if_nom)) + ";";
    url += "prenom;" + piece(typed(if_prenom)) + ";";
    url += "societe;" + piece(typed(if_societe)) + ";";
    url += "telephone;" + piece(typed(if_telephone)) + ";";
    url += "datenaissance;" + piece(typed(if_JJ)) + "-" + piece(typed(if_MM)) + "-" +
           piece(typed(if_AAAA)) + ";";
    // A toggle that is not set counts as no consent and sends 0.
    url += std::string("ok_optin;") + (agreeToUseData && agreeToUseData->isOn() ? "1" : "0") + ";";
    url += piece(extraStr) + ";" + piece(typed(if_extra));
    return url;
}

Routine PanoForm::sendEmail_IMP() {
    HttpClient* http = world().service<HttpClient>();
    const ContentServer* server = world().service<ContentServer>();
    const Device* device = world().service<Device>();
    if (!http || !server || !device) {
        log::error("Registration not sent: no HTTP client, content server or device");
        co_return;
    }
    HttpRequest request =
        http->getText(registrationUrl(server->baseUrl, device->deviceUniqueIdentifier()));
    // The routine is suspended here until the request is over; result, text and error are read
    // only afterwards.
    co_await request;
    const std::string answerText = request.text();
    log::warning("RETURN URL = " + answerText);
    if (request.result() != HttpResult::Success) {
        log::error("Registration failed: " + request.error());
        co_return;
    }
    // With exceptions switched off, malformed text yields a discarded value, which the statut
    // check below turns into an early return.
    const nlohmann::json answer = nlohmann::json::parse(answerText, nullptr, false);
    if (!gameText(answer, "statut")) {
        log::error("Registration answer without data.game.statut");
        co_return;
    }
    const std::string statut = gameString(answer, "statut");
    std::string message;
    if (statut == "ok") {
        message = gameString(answer, "message");
        // The event is static, so its listeners hear of a success from whichever form raised it,
        // and they hear it before a panel opens.
        finishToSubscribe.raise();
    }
    if (statut == "erreur")
        message = "Erreur : " + gameString(answer, "erreur");
    if (isGagne) {
        if (panoGagne) {
            if (auto* panel = panoGagne->getComponent<PanoGagne>()) {
                // Message and link are stored first, then init writes the message to the label,
                // because the panel may have been started earlier with an older text.
                panel->msg = message;
                panel->URLtogift = link_of_reward;
                panoGagne->setActive(true);
                panel->init();
            } else {
                panoGagne->setActive(true);
            }
        }
    } else {
        showError(message);
    }
    // Reached only after an answer with a statut; the early returns above leave the form open with
    // its entries.
    node().setActive(false);
}

}  // namespace korvel
