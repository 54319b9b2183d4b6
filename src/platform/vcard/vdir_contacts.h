#pragma once

#include <filesystem>

#include "platform/contacts.h"

namespace korvel {

class World;

// Address book kept as a vdir: one vCard file per contact, named after its random UID, in a
// folder that desktop address books (Evolution, khard, vdirsyncer) read. Each file appears
// whole: it is written beside its final name under a dot name, flushed, then renamed. With a
// world, failures are also sent to its bridge node, as the phone's plug-in does.
class VdirContacts : public Contacts {
  public:
    explicit VdirContacts(std::filesystem::path folder, World* world = nullptr)
        : folder_(std::move(folder)), world_(world) {}

    std::string addContact(const std::string& givenName, const std::string& name,
                           const std::string& mobile, const std::string& home,
                           const std::string& email) override;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    [[noreturn]] void fail(const std::string& reason);

    std::filesystem::path folder_;
    World* world_;
};

}  // namespace korvel
