#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/tween/tween.h"

namespace korvel {

// A timeline of tweens and callbacks played as one tween. A tween handed to `append`, `join` or
// `insert` must be new (not yet updated) and from the same manager; the sequence then owns it and
// the tween's delay becomes an offset on the timeline. Nested tweens capture their start values
// when the playhead first reaches them, keep their own ease and loops, and call their own
// completion each time the playhead passes their end going forwards; callbacks fire likewise.
// The sequence's ease reshapes the whole timeline. The sequence is fixed once it has started or
// has itself been nested, and it stops silently as soon as any nested target dies.
class TweenSequence final : public Tween {
  public:
    // At the end of the timeline.
    TweenSequence& append(Tween& tween);
    // At the start of the last tween, callback or interval added.
    TweenSequence& join(Tween& tween);
    // At `at` seconds into the timeline.
    TweenSequence& insert(float at, Tween& tween);
    TweenSequence& appendCallback(std::function<void()> fn);
    TweenSequence& insertCallback(float at, std::function<void()> fn);
    TweenSequence& appendInterval(float seconds);

  private:
    friend class TweenManager;
    explicit TweenSequence(TweenManager& manager);

    // Where an item stands relative to the playhead after the last sweep.
    enum class Side { Before, Inside, After };
    struct Item {
        double start;
        double length;
        std::shared_ptr<Tween> tween;
        std::function<void()> callback;
        Side side = Side::Before;
        bool doneThisPass = false;
    };

    void startup() override;
    void render(std::int64_t pass, double local, bool newPass) override;
    bool targetsAlive() const override;

    bool accepts(const Tween& tween) const;
    bool locked() const;
    void add(double at, Tween& tween);
    void addCallback(double at, std::function<void()> fn);
    void sweep(double to);
    void forward(double to);
    void backward(double to);

    std::vector<Item> items_;
    double lastStart_ = 0.0;
    double playhead_ = 0.0;
    std::int64_t shownPass_ = -1;
};

}  // namespace korvel
