#pragma once

#include <string>

namespace korvel {

class World;

// Hands an address the content server gave to the system's browser: only http, https, mailto
// and tel addresses, as one argument; anything else, an empty address or no browser is logged as
// a warning and opens nothing. True when the browser took it.
bool openInBrowser(World& world, const std::string& url);

}  // namespace korvel
