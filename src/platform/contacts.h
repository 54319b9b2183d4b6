#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// The node the contacts plug-in sends its messages to, and the message that reports a failure
// with its reason as the argument.
inline constexpr const char* kContactsBridgeNode = "PluginBridge";
inline constexpr const char* kContactsExceptionMessage = "HandleException";

// A contact the plug-in did not add; what() says why.
class ContactsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The phone's contacts plug-in: adds one contact to the address book. Empty strings stand for
// the values the caller does not have. The call is synchronous.
class Contacts {
  public:
    virtual ~Contacts() = default;

    // Answers a JSON object whose only member "result" is an integer. A contact that was not
    // added throws ContactsError, after the plug-in sent its reason to the bridge node.
    virtual std::string addContact(const std::string& givenName, const std::string& name,
                                   const std::string& mobile, const std::string& home,
                                   const std::string& email) = 0;
};

}  // namespace korvel
