/*
 * Turns a tap into a new address book entry. TriggerAction starts loadVCF, which downloads the
 * card, stores it on disk, and picks the name, telephone and e-mail out of its lines.
 * addWhenPermitted then adds the contact at once or asks for the permission first. As the answer
 * comes through a callback, the three values wait in the members fn, tel and email until
 * addContact reads them.
 */
#include "widgets/vcf_content.h"

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "engine/ui/utf8.h"
#include "platform/app_folders.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "widgets/native_calculations.h"

namespace korvel {

namespace {

// The result has at least one piece, and empty pieces are kept: "a;b;" gives "a", "b" and "", and
// an empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The lines of the vCard keyed by the text before their first ";". One carriage return before
// each line feed belongs to the line end, not to the value.
std::map<std::string, std::string> keyedLines(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    std::map<std::string, std::string> keyed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        // The last line has no line feed after it, so a carriage return at its end is kept.
        if (i + 1 < lines.size() && !line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the key is cut off here; the whole line is stored, so "tel;type=cell:123" is filed
        // under "tel" with its full text. A line without ";" is logged but not keyed, and a
        // repeated key throws, which ends the import.
        const std::vector<std::string> pieces = split(line, ';');
        if (pieces.size() >= 2 && !keyed.emplace(pieces[0], line).second)
            throw std::runtime_error("two \"" + pieces[0] + "\" lines");
        log::info("SUB[" + std::to_string(i) + "]=" + line);
    }
    return keyed;
}

// The text between the first and the second ":" of the line of that key.
std::string valueOf(const std::map<std::string, std::string>& keyed, const std::string& key) {
    const auto it = keyed.find(key);
    if (it == keyed.end())
        throw std::runtime_error("no \"" + key + "\" line");
    // "fn;charset=utf-8:Ann" gives "Ann", while a value with a colon of its own is cut there:
    // "a:b" gives "a". Keys are compared with their case, so "FN" does not match "fn".
    const std::vector<std::string> pieces = split(it->second, ':');
    if (pieces.size() < 2)
        throw std::runtime_error("the \"" + key + "\" line has no value after \":\"");
    return pieces[1];
}

std::string hexDigest(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the last digit backwards, four low bits at a time, so the most significant digit
    // comes first and leading zeros remain: the name has 16 characters whatever the hash.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    return out;
}

}  // namespace

void VCFContent::awake() {
    KorvelWidget::awake();
    if (imagePlane) {
        if (auto* collider = imagePlane->node().getComponent<Collider>())
            elementCollider = collider;
        imagePlane->node().setActive(false);
    }
}

void VCFContent::OnLoadImageFinish() {
    KorvelWidget::OnLoadImageFinish();
    FinishLoadContent();
}

void VCFContent::TriggerAction() {
    log::info("<color=red>TriggerAction </color>");
    // Raised before the download starts, so the event does not depend on its outcome.
    AddEventOnContent(1);
    startRoutine(loadVCF());
}

std::filesystem::path VCFContent::storedFile(const std::filesystem::path& dataFolder,
                                             const std::string& guid) {
    std::string name = guid;
    if (!isSafeChildName(guid)) {
        // The digest depends on the GUID alone, so downloading the same card again targets the
        // same file.
        name = hexDigest(guid);
        log::warning("vCard GUID is no file name, stored as " + name + ".vcf");
    }
    return dataFolder / (name + ".vcf");
}

Routine VCFContent::loadVCF() {
    HttpClient* http = world().service<HttpClient>();
    const AppFolders* folders = world().service<AppFolders>();
    if (!http || !folders) {
        log::error("loadVCF: no HTTP client or data folder");
        co_return;
    }
    const std::filesystem::path output = storedFile(folders->persistentDataPath, GUID);
    HttpRequest request = http->getBytes(url);
    co_await request;
    // A failed download ends here without a log line, and fn, tel and email keep their earlier
    // values.
    if (!request.error().empty())
        co_return;
    log::info("Load of VCF complete");
    try {
        std::string reason;
        // Written before parsing, so a card that turns out to be unreadable still stays on disk. A
        // failed write throws, and then no contact is added.
        if (!writeFileAtomic(output, request.data(), &reason))
            throw std::runtime_error(reason);
        const std::span<const std::uint8_t> bytes = request.data();
        const std::string text =
            utf8::encode(utf8::decode({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        log::info("resultVCF:" + text);
        const auto keyed = keyedLines(text);
        fn = valueOf(keyed, "fn");
        log::info("NAME =" + fn);
        tel = valueOf(keyed, "tel");
        log::info("TEL =" + tel);
        email = valueOf(keyed, "email");
        log::info("EMAIL =" + email);
    } catch (const std::exception& error) {
        log::error(std::string("loadVCF: ") + error.what());
        co_return;
    }
    addWhenPermitted();
}

void VCFContent::addWhenPermitted() {
    Permissions* permissions = world().service<Permissions>();
    // A world without a permission service counts as permitted and goes straight to the address
    // book.
    if (!permissions || permissions->hasUserAuthorizedPermission(kPermissionWriteContacts)) {
        addContact();
        return;
    }
    PermissionCallbacks callbacks;
    // Only this answer leads on to addContact; the two denials are logged and leave the address
    // book and the panel as they were.
    callbacks.granted = [this](const std::string& p) { PermissionCallbacks_PermissionGranted(p); };
    callbacks.denied = [this](const std::string& p) { PermissionCallbacks_PermissionDenied(p); };
    callbacks.deniedAndDontAskAgain = [this](const std::string& p) {
        PermissionCallbacks_PermissionDeniedAndDontAskAgain(p);
    };
    permissionRequest_ =
        permissions->requestUserPermission(kPermissionWriteContacts, std::move(callbacks));
}

void VCFContent::PermissionCallbacks_PermissionGranted(const std::string& permissionName) {
    log::info(permissionName + " PermissionCallbacks_PermissionGranted");
    addContact();
}

void VCFContent::PermissionCallbacks_PermissionDenied(const std::string& permissionName) {
    log::info(permissionName + " PermissionCallbacks_PermissionDenied");
}

void VCFContent::PermissionCallbacks_PermissionDeniedAndDontAskAgain(
    const std::string& permissionName) {
    log::info(permissionName + " PermissionDeniedAndDontAskAgain");
}

void VCFContent::addContact() {
    try {
        // The full name goes in as the given name, with the family name argument and the home
        // number left empty. A failure throws, so the panel below appears only after the call has
        // returned.
        const ContactResults results =
            NativeCalculations::PerformAddContact(world(), fn, "", tel, "", email);
        if (panelAjoutContactOK)
            panelAjoutContactOK->setActive(true);
        log::info("result=" + std::to_string(results.result));
    } catch (const std::exception& error) {
        log::error(std::string("addContact: ") + error.what());
    }
}

}  // namespace korvel
