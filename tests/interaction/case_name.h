#pragma once

#include <cctype>
#include <string>

namespace korvel::testing {

// A table case's test name: its description with every other character than letters and digits
// turned into '_'.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    }
};

}  // namespace korvel::testing
