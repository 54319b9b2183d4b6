/*
 * Answers the Device queries with constants, except for the identifier, which the constructor
 * takes. Tests that need to tell two devices apart pass their own id; nothing changes after
 * construction, so repeated calls give the same answers.
 */
#pragma once

#include <string>
#include <utility>

#include "platform/device.h"

namespace korvel::testing {

// A French-speaking Linux device on the local network with a fixed identifier.
class FixedDevice : public Device {
  public:
    explicit FixedDevice(std::string id = "device-42") : id_(std::move(id)) {}

    std::string deviceUniqueIdentifier() const override { return id_; }
    std::string operatingSystem() const override { return "Linux 6.1"; }
    OperatingSystemFamily operatingSystemFamily() const override {
        return OperatingSystemFamily::Linux;
    }
    std::string systemLanguage() const override { return "French"; }
    NetworkReachability internetReachability() const override {
        return NetworkReachability::ReachableViaLocalAreaNetwork;
    }

  private:
    std::string id_;
};

}  // namespace korvel::testing
