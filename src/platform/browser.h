#pragma once

#include <string>
#include <string_view>

namespace korvel {

// True for the addresses the application may hand to the system: http, https, mailto and tel,
// without control characters.
bool isOpenableUrl(std::string_view url);

// Opens an address with the system's handler for it (web browser, mail client, dialler).
class Browser {
  public:
    virtual ~Browser() = default;

    // False (and logged) when the address is refused or the handler could not be started.
    virtual bool openUrl(const std::string& url) = 0;
};

}  // namespace korvel
