#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace korvel {

// Unsubscribes from its event when it goes out of scope (or on `reset`). Move-only.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }
    bool active() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

// Keeps several subscriptions alive together, typically for the lifetime of one behaviour.
class SubscriptionBag {
  public:
    void add(Subscription s) { subscriptions_.push_back(std::move(s)); }
    SubscriptionBag& operator+=(Subscription s) {
        add(std::move(s));
        return *this;
    }
    void clear() { subscriptions_.clear(); }
    std::size_t size() const { return subscriptions_.size(); }

  private:
    std::vector<Subscription> subscriptions_;
};

// Ordered multicast event. Raising calls the subscribers there are when the raise begins, so a
// listener may subscribe or unsubscribe while it runs; a listener unsubscribed during the raise
// is not called any more. Raising without subscribers does nothing, and raising allocates nothing:
// entries cancelled during a raise leave the list once the outermost raise ends.
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription subscribe(Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto e = weakEntry.lock();
            if (!e)
                return;
            e->active = false;
            if (auto s = weakState.lock()) {
                if (s->raising > 0)
                    s->cancelledDuringRaise = true;
                else
                    std::erase(s->entries, e);
            }
        });
    }

    void raise(Args... args) const {
        if (state_->entries.empty())
            return;
        // Held here: a listener may destroy the event itself.
        const std::shared_ptr<State> state = state_;
        RaiseScope scope(*state);
        const std::size_t count = state->entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::shared_ptr<Entry> entry = state->entries[i];
            if (entry->active)
                entry->handler(args...);
        }
    }
    void operator()(Args... args) const { raise(std::forward<Args>(args)...); }

    std::size_t subscriberCount() const {
        return static_cast<std::size_t>(
            std::count_if(state_->entries.begin(), state_->entries.end(),
                          [](const std::shared_ptr<Entry>& e) { return e->active; }));
    }
    bool empty() const { return subscriberCount() == 0; }

  private:
    struct Entry {
        Handler handler;
        bool active;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
        int raising = 0;
        bool cancelledDuringRaise = false;
    };
    // Counts the raises under way, and drops the cancelled entries when the last one ends.
    class RaiseScope {
      public:
        explicit RaiseScope(State& state) : state_(state) { ++state_.raising; }
        ~RaiseScope() {
            if (--state_.raising > 0 || !state_.cancelledDuringRaise)
                return;
            state_.cancelledDuringRaise = false;
            std::erase_if(state_.entries,
                          [](const std::shared_ptr<Entry>& e) { return !e->active; });
        }
        RaiseScope(const RaiseScope&) = delete;
        RaiseScope& operator=(const RaiseScope&) = delete;

      private:
        State& state_;
    };
    std::shared_ptr<State> state_;
};

// An event only its owner raises; everyone else gets the subscribing half. The owner's own
// operations (or a protected one for its subclasses) are the only way to raise it.
template <class Owner, class... Args>
class OwnedEvent {
  public:
    using Handler = typename Event<Args...>::Handler;

    [[nodiscard]] Subscription subscribe(Handler handler) {
        return event_.subscribe(std::move(handler));
    }
    std::size_t subscriberCount() const { return event_.subscriberCount(); }
    bool empty() const { return event_.empty(); }

  private:
    friend Owner;
    void raise(Args... args) const { event_.raise(std::forward<Args>(args)...); }

    Event<Args...> event_;
};

}  // namespace korvel
