#pragma once

#include <string>

#include "engine/scene/object.h"
#include "widgets/contact_results.h"

namespace korvel {

class Node;
class World;

// The application's only door to the phone's address book: the contacts plug-in of the world's
// platform (its `Contacts` service), with the node that receives the plug-in's messages.
class NativeCalculations {
  public:
    static constexpr const char* GAME_OBJECT_NAME = "PluginBridge";
    static constexpr const char* JAVA_OBJECT_NAME =
        "com.zelkolab.nativecalculations.NativeCalculationsPlugin";

    // Created at the first use in a world, kept across scene changes.
    static inline Ref<Node> bridgeNode;

    // Adds one contact. Throws PlatformNotSupportedException when the world has no contacts
    // plug-in, and the plug-in's ContactsError when the contact was not added.
    static ContactResults PerformAddContact(World& world, const std::string& given_name,
                                            const std::string& name, const std::string& mobile,
                                            const std::string& home, const std::string& email);

  private:
    // Creates the bridge node when the world has none; throws when no plug-in serves it.
    static void setUp(World& world);
};

}  // namespace korvel
