#pragma once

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

// Ordered multicast event. Raising calls a snapshot of the subscribers taken when the raise
// begins, so a listener may subscribe or unsubscribe while it runs; a listener unsubscribed during
// the raise is not called any more. Raising without subscribers does nothing.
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
            if (auto s = weakState.lock())
                std::erase(s->entries, e);
        });
    }

    void raise(Args... args) const {
        if (state_->entries.empty())
            return;
        const auto snapshot = state_->entries;
        for (const auto& entry : snapshot) {
            if (entry->active)
                entry->handler(args...);
        }
    }
    void operator()(Args... args) const { raise(std::forward<Args>(args)...); }

    std::size_t subscriberCount() const { return state_->entries.size(); }
    bool empty() const { return state_->entries.empty(); }

  private:
    struct Entry {
        Handler handler;
        bool active;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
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
