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

/// A fault a device can be given. A device may have several at once; each
/// fires on the frames its conditions pick.
struct Fault {
    enum Kind {
        None,
        Silent,  // no answer
        Slow,    // the answer comes `arg` ms late
        Short,   // one byte before the end is missing
        Garbled, // every byte of the answer is wrong
        Ignore,  // answered, but the command is not carried out
        Digit,   // one digit of the weight is wrong, the framing is intact
        Address, // the answer carries address `arg`
        Babble,  // instead of an answer, the answer without CR LF every 100 ms for `arg` ms
        Reset,   // the indicator restarts before the frame: cut-offs and tare are lost
    } kind = None;
    int arg = 0;
    double chance = 1; // fires with this probability...
    int every = 0;     // ...on every Nth frame it may apply to (0: on each)
    char only = 0;     // only on frames with this command letter (0: on all)
    int seen = 0;      // frames it could apply to so far
};

/// Parses "KIND[:ARG][/p:CHANCE][/every:N][/on:LETTER]", several joined by
/// ","; "none" is the empty list. False for anything else.
bool parseFaults(std::string_view text, std::vector<Fault>& out);

struct IndicatorConfig {
    int address = 1;
    double coarse = 20;    // kg/s until the Big cut-off (set-point 3)
    double medium = 5;     // kg/s until the Fast cut-off (set-point 2)
    double fine = 1;       // kg/s until the final cut-off (set-point 1)
    double inflight = 0.5; // kg still falling after the final cut-off
    double fall = 0;       // ms from the gate to the hopper; 0: inflight/fine
    double vary = 0;       // flows and fall time vary by up to this fraction a batch
    double noise = 0;      // a read is off by up to this many kg either way
    double discharge = 50; // kg/s out of the hopper while its discharge is open
    double residue = 0;    // kg that stay in the hopper after a discharge
    double bin = 0;        // kg the bin holds when full; 0: never runs out
    double low = 0;        // below this many kg in the bin the flow falls off
    double drift = 0;      // kg a minute the zero creeps
    double bounce = 0;     // kg the reading swings when material stops landing
    double settle = 1000;  // ms until a swing has died away
    double zeroRange = 0;  // kg from the power-on zero that zero may take out; 0: any
};

enum class BagTrigger {
    MixEnd,    // bag placed a while after the mix output switches off (the default)
    Discharge, // bag placed a while after the mixer-discharge output switches on
    Manual,    // only by "input 3 1"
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
    double mixerDischarge = 200; // kg/s out of the mixer while its discharge is open
    int baud = 9600;             // pace of the answers; 0: answers go out at once
    int bitsPerChar = 10;        // start + data + parity + stop bits
    int turnaroundMs = 2;        // a device's thinking time before it answers
    int gapMs = 60;              // silence that ends a frame of unknown length
    int history = 1000;          // frames kept in memory (the log keeps them all)
    unsigned seed = 1;
    std::map<std::string, std::vector<Fault>> faults; // "ind1".."ind4", "io"

    /// Applies one setting "key" = "value" (see README); false with a reason
    /// for an unknown key or a bad value.
    bool set(std::string_view key, std::string_view value, std::string* error = nullptr);
};

/// One frame in the log.
struct Frame {
    Micros at = 0;
    bool in = true;     // true: from the system; false: our answer
    std::string device; // "ind1".."ind4", "io", "barcode", "remote", "?", "raw"
    std::string bytes;
};

/// Where every kilogram is. fed = inAir + hoppers + mixer + bagged + spilled
/// + removed.
struct MassBalance {
    double fed = 0;     // out of the bins
    double inAir = 0;   // between a gate and its hopper
    double hoppers = 0; // in the four weigh hoppers
    double mixer = 0;
    double bagged = 0;
    double spilled = 0; // discharged from the mixer with no bag in place
    double removed = 0; // taken out by "empty"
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
    /// Under a manual clock the physics (feeding, falling, settling, drift,
    /// discharges, the bag's delay) moves only with run(); the line keeps to
    /// the time given to receive() and transmit(), so answers still go out.
    void setManualClock(bool manual) { manualClock_ = manual; }
    /// Moves the physics on by `ms` milliseconds.
    void run(Micros ms);
    /// Answer bytes whose time on the wire has come by `now`.
    std::string transmit(Micros now);
    /// When something next happens on the line (an answer byte is due or a
    /// partial frame times out); -1 when nothing is pending.
    Micros nextEvent() const;

    /// A control line. Settings: "set KEY VALUE", "fault DEVICE FAULTS" (or the
    /// old "fault DEVICE slow MS"). Commands, which act once: "input BIT 0|1"
    /// (bit 0-7; the bag is bit 3), "zero LINE", "empty LINE", "reset LINE",
    /// "fill LINE [KG]", "advance MS" (manual clock only), "balance" (nothing
    /// here; the program logs balanceLine()). "#..." is ignored.
    bool control(std::string_view line, std::string* error = nullptr);
    /// True for a control line that is a command rather than a setting.
    static bool isCommand(std::string_view line);

    Config& config() { return config_; }
    /// Called for every frame in and out.
    void setLogger(std::function<void(const Frame&)> logger) { logger_ = std::move(logger); }

    // Looking in, for tests and the status line.
    double weight(int line) const;  // net kg in the hopper of line 1..4, as weighed without errors
    double reading(int line) const; // what the indicator shows, drift and swing included
    double binKg(int line) const;
    double mixerKg() const { return mixer_; }
    double baggedKg() const { return bagged_; }
    MassBalance balance() const;
    /// The balance as one line: "fed=12.345 air=... hoppers=... mixer=...
    /// bagged=... spilled=... removed=..." (kg, three decimals).
    std::string balanceLine() const;
    /// The cut-offs an indicator holds, kg (set-point 1 to 4).
    std::array<double, 4> cutOffs(int line) const;
    bool output(int n) const { return n >= 1 && n <= 16 && ((outputs_ >> (n - 1)) & 1) != 0; }
    std::uint8_t inputs() const { return inputs_; }
    /// The latest frames in and out, at most Config::history.
    const std::deque<Frame>& frames() const { return frames_; }

private:
    struct Indicator {
        double gross = 0;            // kg in the hopper
        double tare = 0;             // set by zero
        double drift = 0;            // kg the zero has crept
        double bin = 0;              // kg left in the bin
        std::array<double, 4> cut{}; // set-points, kg
        int phase = 0;               // 0 closed, 3 coarse, 2 medium, 1 fine
        bool discharging = false;
        double flowFactor = 1;      // this batch's variation of the flows...
        double fallFactor = 1;      // ...and of the fall time
        std::deque<double> falling; // kg leaving the gate each ms, oldest first
        Micros landedAt = -1;       // last ms material landed
    };

    int feedPhase(int i) const;
    void step(); // one millisecond
    void stepIndicator(int i);
    void startBatch(int i);
    void resetIndicator(int i);
    double shown(int i) const;
    void parse(Micros now);
    void dropJunk(Micros now);
    // Who bytes that are not a command frame are for: "barcode", "remote",
    // "?" (STX or "B" for nobody) or "raw".
    std::string unframedDevice(std::string_view bytes) const;
    void frameIn(std::string_view bytes, const std::string& device, Micros now);
    std::vector<Fault> firing(const std::string& device, char command);
    void handleIndicator(int i, std::string_view frame, bool carryOut, Micros requestEnd,
                         const std::vector<Fault>& faults);
    void handleIo(std::string_view frame, bool carryOut, Micros requestEnd,
                  const std::vector<Fault>& faults);
    void answer(const std::string& device, std::string bytes, Micros requestEnd,
                const std::vector<Fault>& faults);
    void log(Frame f);
    int indicatorAt(int address) const;
    double charMicros() const;
    void reseed();

    Config config_;
    std::array<Indicator, 4> ind_;
    std::uint16_t outputs_ = 0;
    std::uint8_t inputs_ = 0;
    Micros bagAt_ = -1;
    double mixer_ = 0, bagged_ = 0, spilled_ = 0, fed_ = 0, removed_ = 0;

    Micros simTime_ = 0; // physics has run up to here
    bool started_ = false;
    bool manualClock_ = false;
    std::string rx_;
    Micros rxLast_ = 0;
    std::deque<std::pair<Micros, char>> tx_;
    std::deque<Frame> frames_;
    std::function<void(const Frame&)> logger_;
    std::mt19937 noiseRng_, batchRng_, faultRng_;
};

/// A control file that may change while the plant runs. Its settings are
/// declarative: every version is applied again from the top. A command acts
/// once: only when its line is new, that is, when the previous version held
/// fewer copies of that line (append "input 3 1" again to repeat it).
class ControlFile {
public:
    /// Applies a version of the file; calls `report(line, error)` for each new
    /// line (error empty when it was applied).
    void apply(Plant& plant, std::string_view text,
               const std::function<void(const std::string&, const std::string&)>& report);

private:
    std::vector<std::string> lines_;
};

} // namespace plantsim
