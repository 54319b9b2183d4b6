#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace korvel {

class World;
class Behaviour;
struct RoutineTask;

// What a routine waits for. `co_await` one of the makers below inside a `Routine`.
struct Wait {
    enum class Kind { NextFrame, Seconds, SecondsRealtime, Until, EndOfFrame };
    Kind kind = Kind::NextFrame;
    double duration = 0.0;
    std::function<bool()> predicate;

    // An `until` whose condition already holds does not suspend.
    bool await_ready() const { return kind == Kind::Until && predicate(); }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> h) {
        h.promise().suspendOn(*this);
    }
    void await_resume() const noexcept {}
};

// Resumes in the next frame.
Wait nextFrame();
// Resumes in the first frame at least `s` seconds of scaled time later.
Wait seconds(double s);
// Same in unscaled time.
Wait secondsRealtime(double s);
// Resumes at the end of the current frame, after late update.
Wait endOfFrame();
// Resumes in the first frame where `predicate` holds; checked once a frame.
Wait until(std::function<bool()> predicate);

// A resumable routine: a coroutine owned by a behaviour (`Behaviour::startRoutine`). A routine
// may `co_await` another routine, which then runs at once, nested, and the caller continues when
// it finishes; an exception of the nested routine comes out of that `co_await`.
class [[nodiscard]] Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineTask* task = nullptr;
        std::coroutine_handle<> parent;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        void suspendOn(const Wait& wait);
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    struct NestedAwaiter;
    NestedAwaiter operator co_await() &&;

    bool valid() const { return static_cast<bool>(handle_); }
    Handle handle() const { return handle_; }

  private:
    friend struct NestedAwaiter;
    explicit Routine(Handle h) : handle_(h) {}
    std::coroutine_handle<> attachAsChild(RoutineTask* task, std::coroutine_handle<> parent);
    void destroy() {
        if (handle_)
            std::exchange(handle_, {}).destroy();
    }

    Handle handle_;
};

struct Routine::NestedAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child.handle_ || child.handle_.done(); }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) {
        return child.attachAsChild(parent.promise().task, parent);
    }
    void await_resume() const {
        if (child.handle_ && child.handle_.promise().error) {
            std::rethrow_exception(child.handle_.promise().error);
        }
    }
};

inline Routine::NestedAwaiter Routine::operator co_await() && {
    return NestedAwaiter{std::move(*this)};
}

// Scheduler record of one started routine.
struct RoutineTask {
    World* world = nullptr;
    Behaviour* owner = nullptr;
    Routine top;
    std::coroutine_handle<> current;
    Wait wait;
    std::int64_t waitFrame = 0;
    std::int64_t waitStartNs = 0;
    bool finished = false;
    bool stopped = false;
    bool running = false;

    void suspendOn(const Wait& w);
};

// Weak handle to a started routine.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineTask> task) : task_(std::move(task)) {}

    bool isRunning() const {
        auto t = task_.lock();
        return t && !t->finished && !t->stopped;
    }
    std::shared_ptr<RoutineTask> lock() const { return task_.lock(); }
    bool operator==(const RoutineHandle& o) const { return task_.lock() == o.task_.lock(); }

  private:
    std::weak_ptr<RoutineTask> task_;
};

// Resumes when the routine behind `handle` has finished or was stopped.
Wait waitFor(RoutineHandle handle);

}  // namespace korvel
