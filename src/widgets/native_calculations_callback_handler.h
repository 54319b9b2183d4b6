#pragma once

#include "engine/scene/behaviour.h"
#include "engine/scene/message_target.h"

namespace korvel {

// Receives the contacts plug-in's messages on the bridge node.
class NativeCalculationsCallbackHandler : public Behaviour, public MessageTarget {
  public:
    NativeCalculationsCallbackHandler();

    // The plug-in reports a failure: its text goes to the log as an error.
    void HandleException(const std::string& error);
};

}  // namespace korvel
