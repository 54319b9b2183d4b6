/*
 * Answers questions about the Linux machine the program runs on. The constructor settles the
 * identifier once, reading it from the data folder or creating and storing it, while the system
 * text, language and reachability are worked out anew at each call. A value set in the options is
 * returned before the environment or the network interfaces are looked at.
 */
#include "platform/posix/posix_device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "engine/core/log.h"
#include "platform/files.h"
#include "platform/system_language.h"
#include "platform/uuid.h"

namespace korvel {

namespace {

constexpr const char* kIdentifierFile = "device_id";

// Strips the end only; leading blanks stay and make the identifier test fail.
std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// PRETTY_NAME of /etc/os-release, without its quotes.
std::string distributionName() {
    const auto text = readFileText("/etc/os-release");
    if (!text)
        return {};
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = text->find('\n', start);
        // A last line without a newline has end == npos, which as a count makes substr take the
        // rest.
        std::string line = text->substr(start, end == std::string::npos ? end : end - start);
        if (line.starts_with("PRETTY_NAME=")) {
            std::string value = line.substr(12);
            // Either quote style is accepted: "Some Linux 1" in quotes gives Some Linux 1. The
            // length test keeps size() - 2 from wrapping.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// Judges by the prefix of the interface name alone: wwan0 and ppp0 count as carrier, eth0 and
// wlan0 do not.
bool isCarrierInterface(std::string_view name) {
    return name.starts_with("wwan") || name.starts_with("wwp") || name.starts_with("ppp") ||
           name.starts_with("rmnet");
}

}  // namespace

PosixDevice::PosixDevice(std::filesystem::path dataFolder, PosixDeviceOptions options)
    : options_(std::move(options)) {
    const auto file = dataFolder / kIdentifierFile;
    // The file is written with a trailing newline, hence the trim. A missing file or a text that
    // is no UUID leads to a new identifier that replaces it.
    if (auto stored = readFileText(file); stored && isUuid(trim(*stored))) {
        identifier_ = trim(*stored);
        return;
    }
    identifier_ = randomUuid();
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    // The result of creating the folder is not looked at, since a missing folder shows up here as
    // a failed write. The new identifier still serves this run.
    if (!writeFileAtomic(file, identifier_ + "\n")) {
        log::warning("The device identifier could not be stored; it will change at next start");
    }
}

std::string PosixDevice::operatingSystem() const {
    utsname name{};
    if (::uname(&name) != 0)
        return "Linux";
    std::string text = std::string(name.sysname) + " " + name.release;
    if (const std::string distribution = distributionName(); !distribution.empty()) {
        text += " " + distribution;
    }
    text += sizeof(void*) == 8 ? " 64bit" : " 32bit";
    return text;
}

OperatingSystemFamily PosixDevice::operatingSystemFamily() const {
    return OperatingSystemFamily::Linux;
}

std::string PosixDevice::systemLanguage() const {
    if (options_.locale)
        return languageNameForLocale(*options_.locale);
    // Order of precedence in POSIX; a variable set to an empty text counts as unset, and "C" is
    // used when none is left.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            return languageNameForLocale(value);
        }
    }
    return languageNameForLocale("C");
}

NetworkReachability PosixDevice::internetReachability() const {
    if (options_.reachability)
        return *options_.reachability;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return NetworkReachability::NotReachable;
    NetworkReachability best = NetworkReachability::NotReachable;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs lists an entry per address, and ifa_addr may be null for an interface without
        // one, so it is tested before the family is read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_RUNNING) ||
            (entry->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        if (isCarrierInterface(entry->ifa_name)) {
            // Carrier only fills in when nothing was found, while any other interface overwrites
            // it: wwan0 and eth0 together give the local network in either order.
            if (best == NetworkReachability::NotReachable) {
                best = NetworkReachability::ReachableViaCarrierDataNetwork;
            }
        } else {
            best = NetworkReachability::ReachableViaLocalAreaNetwork;
        }
    }
    ::freeifaddrs(list);
    return best;
}

}  // namespace korvel
