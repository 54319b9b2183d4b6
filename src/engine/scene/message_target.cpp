#include "engine/scene/message_target.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/scene/node.h"

namespace korvel {

void MessageTarget::onMessage(std::string name, std::function<void()> handler) {
    handlers_[std::move(name)] = [handler = std::move(handler)](const std::any&) { handler(); };
}

bool MessageTarget::receiveMessage(std::string_view name, const std::any& argument) {
    auto it = handlers_.find(name);
    if (it == handlers_.end())
        return false;
    // A copy, so that a handler may replace its own registration.
    const auto handler = it->second;
    handler(argument);
    return true;
}

void MessageTarget::wrongArgument(const std::string& name) {
    log::error("Message " + name + " received an argument of the wrong type");
}

void sendMessage(Node& node, std::string_view name, const std::any& argument) {
    if (!node.activeInHierarchy())
        return;
    // Handlers may add or destroy components; work from a snapshot of live ones.
    std::vector<Ref<Component>> targets;
    for (const auto& c : node.components())
        targets.emplace_back(c.get());
    for (auto& ref : targets) {
        Component* c = ref.get();
        if (!c)
            continue;
        if (auto* target = dynamic_cast<MessageTarget*>(c))
            target->receiveMessage(name, argument);
    }
}

}  // namespace korvel
