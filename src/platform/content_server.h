#pragma once

#include <string>

namespace korvel {

// Where the content server is: its base address, to which the fixed request paths are appended
// ("index.php?/WSC/get_content/..."). A setting of the application.
struct ContentServer {
    std::string baseUrl;
    // How long a content description may take to arrive; media have their own, longer bounds.
    double contentTimeoutSeconds = 15.0;
};

}  // namespace korvel
