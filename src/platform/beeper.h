#pragma once
// A tone of given frequency and length. Beeping is never an error: where the
// machine cannot sound a tone the beeper falls back or stays silent.

#include <functional>
#include <vector>

namespace bp {

class Beeper {
public:
    virtual ~Beeper() = default;
    /// Sounds frequencyHz for ms milliseconds and returns when it has ended.
    virtual void beep(int frequencyHz, int ms) = 0;
};

/// The PC speaker through the Linux console (KIOCSOUND on /dev/console or
/// /dev/tty0) when this process may use it; otherwise calls the fallback
/// (the program passes the toolkit's beep), or nothing.
class ConsoleBeeper final : public Beeper {
public:
    explicit ConsoleBeeper(std::function<void()> fallback = {});
    ~ConsoleBeeper() override;
    ConsoleBeeper(const ConsoleBeeper&) = delete;
    ConsoleBeeper& operator=(const ConsoleBeeper&) = delete;

    void beep(int frequencyHz, int ms) override;
    /// True when a console speaker was found.
    bool hasSpeaker() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::function<void()> fallback_;
};

/// For tests: records every tone, sounds nothing.
class RecordingBeeper final : public Beeper {
public:
    struct Tone {
        int frequencyHz;
        int ms;
        bool operator==(const Tone&) const = default;
    };
    void beep(int frequencyHz, int ms) override { tones_.push_back({frequencyHz, ms}); }
    const std::vector<Tone>& tones() const { return tones_; }

private:
    std::vector<Tone> tones_;
};

} // namespace bp
