#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/object.h"

namespace korvel {

// Actions bound when a screen is laid out (a button's click, a panel's "slide done"), run in the
// order they were bound each time the list is invoked. Unlike an Event nobody unsubscribes: the
// list belongs to its component and is copied with it.
//
// An action bound to a target object is skipped once that object is destroyed. An action that
// throws is logged as an error and the following actions still run.
template <class... Args>
class ActionListOf {
  public:
    using Action = std::function<void(Args...)>;

    void add(Action action) {
        if (action)
            actions_.push_back({std::move(action), nullptr});
    }
    void add(const Object& target, Action action) {
        if (action)
            actions_.push_back({std::move(action), target.life()});
    }
    void clear() { actions_.clear(); }
    std::size_t size() const { return actions_.size(); }
    bool empty() const { return actions_.empty(); }

    // Runs the actions bound when the call starts; actions bound meanwhile wait for the next call.
    void invoke(Args... args) const {
        if (actions_.empty())
            return;
        const auto snapshot = actions_;
        for (const Entry& entry : snapshot) {
            if (entry.target && !entry.target->alive)
                continue;
            try {
                entry.action(args...);
            } catch (const std::exception& e) {
                log::error(std::string("Exception in a bound action: ") + e.what());
            } catch (...) {
                log::error("Exception in a bound action");
            }
        }
    }
    void operator()(Args... args) const { invoke(args...); }

  private:
    struct Entry {
        Action action;
        std::shared_ptr<ObjectLife> target;
    };
    std::vector<Entry> actions_;
};

using ActionList = ActionListOf<>;
// The name the screens' behaviours give their bound action lists.
using LaunchActionEvent = ActionList;

}  // namespace korvel
