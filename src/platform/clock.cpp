/*
 * SystemClock's pause sleeps the thread. ManualClock moves its wall time and monotonic count at
 * once, and a pause also adds to the paused total and then calls the hook.
 */
#include "platform/clock.h"

#include <QThread>

namespace bp {

void SystemClock::pause(std::int64_t ms) const {
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void ManualClock::advance(std::int64_t ms) {
    if (ms < 0)
        ms = 0;
    now_ = now_.addMSecs(ms);
    mono_ += ms;
}

void ManualClock::pause(std::int64_t ms) const {
    if (ms < 0)
        ms = 0;
    now_ = now_.addMSecs(ms);
    mono_ += ms;
    paused_ += ms;
    if (hook_)
        hook_(ms);
}

} // namespace bp
