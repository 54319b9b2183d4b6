/*
 * Passes a contact to the platform's contacts service and turns its JSON answer into a
 * ContactResults. Each call first runs setUp, which makes sure the bridge node exists in the given
 * world and that the service is there.
 */
#include "widgets/native_calculations.h"

#include "engine/core/world.h"
#include "engine/scene/node.h"
#include "platform/contacts.h"
#include "widgets/native_calculations_callback_handler.h"
#include "widgets/platform_not_supported_exception.h"

namespace korvel {

// Renaming the node on one side only stops the build here.
static_assert(std::string_view(NativeCalculations::GAME_OBJECT_NAME) == kContactsBridgeNode);

void NativeCalculations::setUp(World& world) {
    // The reference is static, so a node left from another world must be replaced, not reused.
    if (!bridgeNode || &bridgeNode->world() != &world) {
        Node& node = world.createNode(GAME_OBJECT_NAME);
        node.addComponent<NativeCalculationsCallbackHandler>();
        node.surviveSceneLoad = true;
        bridgeNode = node;
    }
    if (!world.service<Contacts>())
        throw PlatformNotSupportedException();
}

ContactResults NativeCalculations::PerformAddContact(World& world, const std::string& given_name,
                                                     const std::string& name,
                                                     const std::string& mobile,
                                                     const std::string& home,
                                                     const std::string& email) {
    // Throws when the service is missing, which is why the pointer below is used without a check.
    setUp(world);
    const std::string answer =
        world.service<Contacts>()->addContact(given_name, name, mobile, home, email);
    return ContactResults::fromJson(answer);
}

}  // namespace korvel
