#pragma once

#include <cstdint>
#include <string>

namespace korvel::server {

// One recognition target of an application as the target store keeps it. Its features are
// stored apart, under `featuresHash`, sorted strongest first.
struct StoredTarget {
    std::string app;
    std::string id;  // unique target id, handed to the client on recognition
    std::string name;
    std::string metadata;
    double width = 0.0;  // printed size in metres
    double height = 0.0;
    int referenceWidth = 0;  // size of the reference picture the features are taken from
    int referenceHeight = 0;
    std::uint64_t featuresHash = 0;
    int featureCount = 0;
};

}  // namespace korvel::server
