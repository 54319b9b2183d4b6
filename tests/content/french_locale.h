#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace korvel::testing {

// Puts the process under the French locale, which writes decimals with a comma, for as long as
// it lives; scripts/install-deps generates the locale.
class FrenchLocale {
  public:
    FrenchLocale() : previousC_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
        if (active_)
            previous_ = std::locale::global(std::locale("fr_FR.UTF-8"));
    }
    ~FrenchLocale() {
        if (active_)
            std::locale::global(previous_);
        std::setlocale(LC_ALL, previousC_.c_str());
    }
    FrenchLocale(const FrenchLocale&) = delete;
    FrenchLocale& operator=(const FrenchLocale&) = delete;

    // True when the locale exists and the C library now reads "0,5" as one half.
    bool active() const { return active_ && *std::localeconv()->decimal_point == ','; }

  private:
    std::string previousC_;
    std::locale previous_;
    bool active_ = false;
};

}  // namespace korvel::testing
