#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace korvel {

class Node;

// Lets a behaviour answer messages sent to its node by name (`sendMessage`). A behaviour derives
// from it next to Behaviour and registers its handlers, typically in its constructor:
//
//     class Tracker : public Behaviour, public MessageTarget {
//         Tracker() { onMessage<Recognition>("OnRecognized", [this](const Recognition& r) {...}); }
//     };
class MessageTarget {
  public:
    virtual ~MessageTarget() = default;

    void onMessage(std::string name, std::function<void()> handler);
    // The argument must hold a T; another type is logged as an error and the handler not run.
    template <class T>
    void onMessage(std::string name, std::function<void(const T&)> handler) {
        handlers_[std::move(name)] = [name, handler = std::move(handler)](const std::any& a) {
            if (const T* value = std::any_cast<T>(&a))
                handler(*value);
            else
                wrongArgument(name);
        };
    }

    // Runs the handler of that name; false when there is none.
    bool receiveMessage(std::string_view name, const std::any& argument);

  private:
    static void wrongArgument(const std::string& name);

    std::map<std::string, std::function<void(const std::any&)>, std::less<>> handlers_;
};

// Calls the handler named `name` on every component of the node that has one, in component
// order. Nothing happens on an inactive node or when no component handles the name. Disabled
// behaviours still receive messages, as in the engine.
void sendMessage(Node& node, std::string_view name, const std::any& argument = {});

}  // namespace korvel
