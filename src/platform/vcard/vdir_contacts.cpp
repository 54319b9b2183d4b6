#include "platform/vcard/vdir_contacts.h"

#include "engine/core/log.h"
#include "platform/files.h"
#include "platform/uuid.h"
#include "platform/vcard/vcard_writer.h"

namespace korvel {

int VdirContacts::addContact(const std::string& givenName, const std::string& name,
                             const std::string& mobile, const std::string& home,
                             const std::string& email) {
    const VCardContact contact{givenName, name, mobile, home, email};
    if (givenName.empty() && name.empty() && mobile.empty() && home.empty() && email.empty()) {
        log::warning("addContact: nothing to add");
        return kContactNotAdded;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        log::error("addContact: cannot create " + folder_.string() + ": " + ec.message());
        return kContactNotAdded;
    }
    std::string uid = randomUuid();
    std::filesystem::path file = folder_ / (uid + ".vcf");
    while (std::filesystem::exists(file, ec)) {
        uid = randomUuid();
        file = folder_ / (uid + ".vcf");
    }
    if (!writeFileAtomic(file, formatVCard(contact, uid)))
        return kContactNotAdded;
    return kContactAdded;
}

}  // namespace korvel
