#include "platform/vcard/vdir_contacts.h"

#include <any>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/message_target.h"
#include "platform/files.h"
#include "platform/uuid.h"
#include "platform/vcard/vcard_writer.h"

namespace korvel {

std::string VdirContacts::addContact(const std::string& givenName, const std::string& name,
                                     const std::string& mobile, const std::string& home,
                                     const std::string& email) {
    const VCardContact contact{givenName, name, mobile, home, email};
    if (givenName.empty() && name.empty() && mobile.empty() && home.empty() && email.empty())
        fail("addContact: nothing to add");
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec)
        fail("addContact: cannot create the contacts folder " + folder_.string() + ": " +
             ec.message());
    std::string uid = randomUuid();
    std::filesystem::path file = folder_ / (uid + ".vcf");
    while (std::filesystem::exists(file, ec)) {
        uid = randomUuid();
        file = folder_ / (uid + ".vcf");
    }
    std::string reason;
    // The card is flushed before it takes its name, so that an address book never reads it
    // partial; the folder waits for the file system's next commit, which halves the cost.
    if (!writeFileAtomic(file, formatVCard(contact, uid), &reason, FolderFlush::AtTheNextCommit))
        fail("addContact: contact not written to the contacts folder: " + reason);
    return R"({"result":1})";
}

void VdirContacts::fail(const std::string& reason) {
    log::error(reason);
    if (world_) {
        if (Node* bridge = world_->find(kContactsBridgeNode))
            sendMessage(*bridge, kContactsExceptionMessage, std::any(reason));
    }
    throw ContactsError(reason);
}

}  // namespace korvel
