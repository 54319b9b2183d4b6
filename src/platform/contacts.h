#pragma once

#include <string>

namespace korvel {

// Result codes of Contacts::addContact.
inline constexpr int kContactAdded = 1;
inline constexpr int kContactNotAdded = 0;

// The address book. Empty strings stand for the values the caller does not have.
class Contacts {
  public:
    virtual ~Contacts() = default;

    virtual int addContact(const std::string& givenName, const std::string& name,
                           const std::string& mobile, const std::string& home,
                           const std::string& email) = 0;
};

}  // namespace korvel
