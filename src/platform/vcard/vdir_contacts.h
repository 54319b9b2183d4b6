#pragma once

#include <filesystem>

#include "platform/contacts.h"

namespace korvel {

// Address book kept as a vdir: one vCard file per contact, named after its random UID, in a
// folder that desktop address books (Evolution, khard, vdirsyncer) read.
class VdirContacts : public Contacts {
  public:
    explicit VdirContacts(std::filesystem::path folder) : folder_(std::move(folder)) {}

    int addContact(const std::string& givenName, const std::string& name, const std::string& mobile,
                   const std::string& home, const std::string& email) override;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace korvel
