#pragma once
// The clock the logic reads and waits on: wall time for dates and times shown
// and stored, a monotonic millisecond count for timers and time-outs, and a
// pause for every wait, so that a test clock can stand in for all three.

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdint>
#include <functional>

namespace bp {

class Clock {
public:
    virtual ~Clock() = default;
    /// Local wall-clock date and time.
    virtual QDateTime now() const = 0;
    /// Milliseconds from an arbitrary start; never goes back.
    virtual std::int64_t monotonicMs() const = 0;
    /// Waits `ms` milliseconds (nothing for 0 or less) without using the
    /// processor. Pausing does not change what the clock is; hence const.
    virtual void pause(std::int64_t ms) const = 0;

    QDate today() const { return now().date(); }
    /// Whole seconds since midnight, 0..86399 (the dBASE SECONDS()).
    int secondsOfDay() const { return now().time().msecsSinceStartOfDay() / 1000; }
};

/// The machine's clock.
class SystemClock final : public Clock {
public:
    SystemClock() { started_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::int64_t monotonicMs() const override { return started_.elapsed(); }
    void pause(std::int64_t ms) const override;

private:
    QElapsedTimer started_;
};

/// For tests: stands still until the test moves it or the code under test
/// pauses on it. advance() and pause() move wall time and the monotonic count
/// together; set() moves wall time only.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 1, 15), QTime(8, 0)))
        : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    std::int64_t monotonicMs() const override { return mono_; }
    /// Advances by `ms` at once, then calls the pause hook.
    void pause(std::int64_t ms) const override;

    void set(const QDateTime& t) { now_ = t; }
    void advance(std::int64_t ms);
    /// Called after each pause with the length paused: a test uses it to let
    /// another station or device act while the code under test waits.
    void onPause(std::function<void(std::int64_t ms)> hook) { hook_ = std::move(hook); }
    /// Total time paused so far.
    std::int64_t pausedMs() const { return paused_; }

private:
    mutable QDateTime now_;
    mutable std::int64_t mono_ = 0;
    mutable std::int64_t paused_ = 0;
    std::function<void(std::int64_t)> hook_;
};

} // namespace bp
