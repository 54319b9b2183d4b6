/*
 * Registers, on construction, a handler for the contacts plug-in's exception message, whose text
 * goes through HandleException to the error log.
 */
#include "widgets/native_calculations_callback_handler.h"

#include <string>

#include "engine/core/log.h"
#include "platform/contacts.h"

namespace korvel {

NativeCalculationsCallbackHandler::NativeCalculationsCallbackHandler() {
    onMessage<std::string>(kContactsExceptionMessage,
                           [this](const std::string& error) { HandleException(error); });
}

void NativeCalculationsCallbackHandler::HandleException(const std::string& error) {
    log::error(error);
}

}  // namespace korvel
