#pragma once
// The plant's devices as they answer on the serial line: four weight
// indicators feeding their hoppers, the I/O controller driving the mixer, a
// barcode printer and a remote display. No I/O of its own: bytes go in with
// receive(), come out with transmit(), time is given by the caller in
// microseconds, so tests run it in-process on a clock they control.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace plantsim {

using Micros = std::int64_t;

/// A fault a device can be given.
struct Fault {
    enum Kind { None, Silent, Slow, Short, Garbled } kind = None;
    int ms = 0; // Slow: answer this many milliseconds late
};

struct IndicatorConfig {
    int address = 1;
    double coarse = 20;    // kg/s until the Big cut-off (set-point 3)
    double medium = 5;     // kg/s until the Fast cut-off (set-point 2)
    double fine = 1;       // kg/s until the final cut-off (set-point 1)
    double inflight = 0.5; // kg still falling after the final cut-off
    double noise = 0;      // a read is off by up to this many kg either way
    double discharge = 50; // kg/s out of the hopper while its discharge is open
};

enum class BagTrigger {
    MixEnd,    // bag placed a while after the mix output switches off (the default)
    Discharge, // bag placed a while after the mixer-discharge output switches on
    Manual,    // only by "input 4 1"
};

struct Config {
    std::array<IndicatorConfig, 4> ind{{{1}, {2}, {3}, {4}}};
    int ioAddress = 0;
    int barcodeAddress = 9;
    int remoteAddress = 7;
    double countsPerKg = 10;
    std::string model = "HP04"; // "HP11..." expects the discharge pattern 00001000
    int bagDelayMs = 2000;
    BagTrigger bagTrigger = BagTrigger::MixEnd;
    int baud = 9600;      // pace of the answers; 0: answers go out at once
    int bitsPerChar = 10; // start + data + parity + stop bits
    int turnaroundMs = 2; // a device's thinking time before it answers
    int gapMs = 60;       // silence that ends a frame of unknown length
    unsigned seed = 1;
    std::map<std::string, Fault> faults; // "ind1".."ind4", "io"

    /// Applies one setting "key" = "value" (see README); false with a reason
    /// for an unknown key or a bad value.
    bool set(std::string_view key, std::string_view value, std::string* error = nullptr);
};

/// One frame in the log.
struct Frame {
    Micros at = 0;
    bool in = true;     // true: from the system; false: our answer
    std::string device; // "ind1".."ind4", "io", "barcode", "remote", "?"
    std::string bytes;
};

/// Frames in printable form: "<02><01>R!<0D><0A>".
std::string printable(std::string_view bytes);

class Plant {
public:
    explicit Plant(Config config = {});

    /// Bytes written by the system, arriving at `now`.
    void receive(std::string_view bytes, Micros now);
    /// Runs the physics and the frame timeouts up to `now`.
    void advance(Micros now);
    /// Answer bytes whose time on the wire has come by `now`.
    std::string transmit(Micros now);
    /// When something next happens on the line (an answer byte is due or a
    /// partial frame times out); -1 when nothing is pending.
    Micros nextEvent() const;

    /// A control line: "set KEY VALUE", "fault DEVICE KIND [MS]", "input BIT 0|1"
    /// (bit 0-7; the bag is bit 3), "zero LINE", "empty LINE", "#..." (ignored).
    bool control(std::string_view line, std::string* error = nullptr);

    Config& config() { return config_; }
    /// Called for every frame in and out.
    void setLogger(std::function<void(const Frame&)> logger) { logger_ = std::move(logger); }

    // Looking in, for tests and the status line.
    double weight(int line) const; // net kg on the indicator of line 1..4
    double mixerKg() const { return mixer_; }
    double baggedKg() const { return bagged_; }
    bool output(int n) const { return n >= 1 && n <= 16 && ((outputs_ >> (n - 1)) & 1) != 0; }
    std::uint8_t inputs() const { return inputs_; }
    const std::vector<Frame>& frames() const { return frames_; }

private:
    struct Indicator {
        double gross = 0;            // kg in the hopper
        double tare = 0;             // set by zero
        std::array<double, 4> cut{}; // set-points, kg
        int phase = 0;               // 0 closed, 3 coarse, 2 medium, 1 fine
        bool discharging = false;
        std::deque<double> falling; // kg leaving the gate each ms, oldest first
    };

    static int feedPhase(const Indicator& d);
    void step(); // one millisecond
    void stepIndicator(int i);
    void parse(Micros now);
    void frameIn(std::string_view bytes, const std::string& device, Micros now);
    void handleIndicator(int i, std::string_view frame, Micros now);
    void handleIo(std::string_view frame, Micros now);
    void answer(const std::string& device, std::string bytes, Micros requestEnd);
    void setOutputs(std::uint16_t next);
    int indicatorAt(int address) const;
    double charMicros() const;

    Config config_;
    std::array<Indicator, 4> ind_;
    std::uint16_t outputs_ = 0;
    std::uint8_t inputs_ = 0;
    Micros bagAt_ = -1;
    double mixer_ = 0, bagged_ = 0;

    Micros simTime_ = 0; // physics has run up to here
    bool started_ = false;
    std::string rx_;
    Micros rxLast_ = 0;
    std::deque<std::pair<Micros, char>> tx_;
    std::vector<Frame> frames_;
    std::function<void(const Frame&)> logger_;
    std::mt19937 rng_;
};

} // namespace plantsim
