#pragma once
// The clock the logic reads: wall time for dates and times shown and stored,
// a monotonic millisecond count for timers and time-outs.

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdint>

namespace bp {

class Clock {
public:
    virtual ~Clock() = default;
    /// Local wall-clock date and time.
    virtual QDateTime now() const = 0;
    /// Milliseconds from an arbitrary start; never goes back.
    virtual std::int64_t monotonicMs() const = 0;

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

private:
    QElapsedTimer started_;
};

/// For tests: stands still until the test moves it. advance() moves wall time
/// and the monotonic count together; set() moves wall time only.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 1, 15), QTime(8, 0)))
        : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    std::int64_t monotonicMs() const override { return mono_; }

    void set(const QDateTime& t) { now_ = t; }
    void advance(std::int64_t ms) {
        if (ms < 0)
            ms = 0;
        now_ = now_.addMSecs(ms);
        mono_ += ms;
    }

private:
    QDateTime now_;
    std::int64_t mono_ = 0;
};

} // namespace bp
