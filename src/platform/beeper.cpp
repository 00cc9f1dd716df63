#include "platform/beeper.h"

#include <QThread>

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace bp {

namespace {
constexpr long kPitClock = 1193180; // the PC timer's input frequency
}

ConsoleBeeper::ConsoleBeeper(std::function<void()> fallback) : fallback_(std::move(fallback)) {
    for (const char* dev : {"/dev/console", "/dev/tty0"}) {
        const int fd = ::open(dev, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A tone of zero switches the speaker off: a harmless probe of the right.
        if (::ioctl(fd, KIOCSOUND, 0) == 0) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

ConsoleBeeper::~ConsoleBeeper() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ConsoleBeeper::beep(int frequencyHz, int ms) {
    if (ms <= 0)
        return;
    // The speaker's range, as the platform call it replaces accepts it.
    if (fd_ < 0 || frequencyHz < 37 || frequencyHz > 32767) {
        if (fallback_)
            fallback_();
        return;
    }
    if (::ioctl(fd_, KIOCSOUND, static_cast<unsigned long>(kPitClock / frequencyHz)) != 0) {
        if (fallback_)
            fallback_();
        return;
    }
    QThread::msleep(static_cast<unsigned long>(ms));
    ::ioctl(fd_, KIOCSOUND, 0);
}

} // namespace bp
