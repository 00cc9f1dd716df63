/*
 * Simulates four weighing indicators, an I/O controller, a mixer and bagging in 1 ms physics
 * steps, and answers their serial protocol. receive collects bytes in rx_, parse cuts them into
 * fixed-length STX frames, 'B' text frames and junk, and frameIn logs each frame, picks the faults
 * that fire and hands it to handleIndicator or handleIo. answer stamps each reply byte with the
 * time it would finish leaving the line, and transmit releases the bytes whose time has come.
 * advance keeps simTime_ within 1 ms of the caller's clock, except with the manual clock, where
 * only control's "advance" moves it.
 */
#include "plant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace plantsim {

namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

// The whole text must parse: "" and "1.5x" both fail.
bool toNumber(std::string_view s, double& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

bool toInt(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// Stores the message when there is somewhere to put it, and always returns false so callers can
// write `return fail(...)`.
bool fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Drops empty pieces, so "  set  a b" gives three words.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !isSpace(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Keeps empty pieces and always returns at least one: "a,,b" gives "a", "", "b", and "" gives one
// empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return out;
        s.remove_prefix(at + 1);
    }
}

// Frame length of an indicator command, 0 when unknown.
std::size_t indicatorFrameLength(char cmd) {
    switch (cmd) {
    case 'R':
        return 6;
    case 'G':
        return 26;
    case 'F':
        return 6;
    case 'O':
        return 13;
    case 'Z':
        return 5;
    default:
        return 0;
    }
}

// Request layout: STX, address, 'W', low output byte, high output byte, ETX.
constexpr std::size_t kIoFrameLength = 6;

// Whether the bytes so far can be the start of (or are) a well-formed command
// frame of `len` bytes: "R?" is not "R!", a cut-off field holds five digits.
bool plausibleFrame(std::string_view f, std::size_t len) {
    // A position the frame has not reached yet counts as matching, so a partial frame stays
    // plausible until one of its bytes contradicts it.
    const auto has = [&](std::size_t k, auto pred) {
        return k >= f.size() || pred(static_cast<unsigned char>(f[k]));
    };
    const auto is = [&](std::size_t k, unsigned char v) {
        return has(k, [v](unsigned char c) { return c == v; });
    };
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    const auto bit = [](unsigned char c) { return c == '0' || c == '1'; };
    // parse only calls this once at least three bytes have arrived.
    const char cmd = f[2];
    if (cmd == 'W')
        return is(5, ETX);
    // Every indicator frame ends in CR LF. For 'R' (6 bytes), bytes 4 and 5 must be CR LF and byte
    // 3 must be '!'.
    bool ok = is(len - 2, '\r') && is(len - 1, '\n');
    switch (cmd) {
    case 'R':
        return ok && is(3, '!');
    case 'F':
        return ok && is(3, 0xFE);
    case 'O':
        for (std::size_t k = 3; k < 11; ++k)
            ok = ok && has(k, bit);
        return ok;
    case 'G': {
        // A 'G' frame carries four 5-digit cut-offs in bytes 3–22, a checksum in byte 23 and CR LF
        // in bytes 24–25, 26 bytes in all.
        for (std::size_t k = 3; k < 23; ++k)
            ok = ok && has(k, digit);
        // The checksum, the low byte of the sum of bytes 0–22, is tested only once byte 23 has
        // arrived.
        if (ok && f.size() > 23) {
            unsigned sum = 0;
            for (std::size_t k = 0; k < 23; ++k)
                sum += static_cast<unsigned char>(f[k]);
            ok = static_cast<unsigned char>(f[23]) == sum % 256;
        }
        return ok;
    }
    default:
        return ok;
    }
}

// Parses KIND[:ARG][/p:X][/every:N][/on:C]. f is reset first, so options that are left out keep
// Fault's defaults.
bool parseFault(std::string_view text, Fault& f) {
    const auto parts = split(text, '/');
    const auto colon = parts[0].find(':');
    const std::string_view kind = parts[0].substr(0, colon);
    const std::string_view arg =
        colon == std::string_view::npos ? std::string_view() : parts[0].substr(colon + 1);
    static const std::pair<std::string_view, Fault::Kind> kinds[] = {
        {"silent", Fault::Silent}, {"slow", Fault::Slow},       {"late", Fault::Slow},
        {"short", Fault::Short},   {"garbled", Fault::Garbled}, {"ignore", Fault::Ignore},
        {"digit", Fault::Digit},   {"address", Fault::Address}, {"babble", Fault::Babble},
        {"reset", Fault::Reset},
    };
    f = {};
    const auto it = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const auto& k) { return k.first == kind; });
    if (it == std::end(kinds))
        return false;
    f.kind = it->second;
    const bool needsArg =
        f.kind == Fault::Slow || f.kind == Fault::Address || f.kind == Fault::Babble;
    // An argument is given exactly when the kind needs one: both "silent:5" and a bare "slow" are
    // rejected.
    if (needsArg != (colon != std::string_view::npos))
        return false;
    if (needsArg && (!toInt(arg, f.arg) || f.arg < 0 || (f.kind == Fault::Address && f.arg > 255)))
        return false;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const auto c = parts[k].find(':');
        if (c == std::string_view::npos)
            return false;
        const std::string_view name = parts[k].substr(0, c), value = parts[k].substr(c + 1);
        if (name == "p") {
            if (!toNumber(value, f.chance) || f.chance < 0 || f.chance > 1)
                return false;
        } else if (name == "every") {
            if (!toInt(value, f.every) || f.every < 1)
                return false;
        } else if (name == "on") {
            if (value.size() != 1)
                return false;
            f.only = value[0];
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// "none" leaves an empty list. Any bad comma-separated part fails the whole text; an empty text
// fails as well, because its single piece has no kind.
bool parseFaults(std::string_view text, std::vector<Fault>& out) {
    out.clear();
    if (text == "none")
        return true;
    for (const auto part : split(text, ',')) {
        Fault f;
        if (!parseFault(part, f))
            return false;
        out.push_back(f);
    }
    return true;
}

// '<' is escaped too, so every "<XX>" in the output stands for exactly one byte; for example, STX
// followed by 'A' prints as "<02>A".
std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '<') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        }
    }
    return out;
}

bool Config::set(std::string_view key, std::string_view value, std::string* error) {
    const std::string bad = "bad value for " + std::string(key) + ": " + std::string(value);
    double d = 0;
    int n = 0;
    // Accepts "indN.FIELD" with N from 1 to 4, or '*' for all four. The size check makes sure a
    // field follows the dot.
    if (key.starts_with("ind") && key.size() > 5 && key[4] == '.') {
        const char which = key[3];
        int first = 0, last = 3;
        if (which >= '1' && which <= '4')
            first = last = which - '1';
        else if (which != '*')
            return fail(error, "unknown indicator in " + std::string(key));
        const std::string_view field = key.substr(5);
        for (int i = first; i <= last; ++i) {
            auto& c = ind[static_cast<std::size_t>(i)];
            if (field == "address") {
                if (!toInt(value, n) || n < 0 || n > 255)
                    return fail(error, bad);
                c.address = n;
                continue;
            }
            const std::pair<std::string_view, double*> fields[] = {
                {"coarse", &c.coarse},
                {"medium", &c.medium},
                {"fine", &c.fine},
                {"inflight", &c.inflight},
                {"fall", &c.fall},
                {"vary", &c.vary},
                {"noise", &c.noise},
                {"discharge", &c.discharge},
                {"residue", &c.residue},
                {"bin", &c.bin},
                {"low", &c.low},
                {"drift", &c.drift},
                {"bounce", &c.bounce},
                {"settle", &c.settle},
                {"zerorange", &c.zeroRange},
            };
            const auto it = std::find_if(std::begin(fields), std::end(fields),
                                         [&](const auto& f) { return f.first == field; });
            if (it == std::end(fields))
                return fail(error, "unknown setting " + std::string(key));
            // Drift may run either way; everything else is a size.
            if (!toNumber(value, d) || (d < 0 && field != "drift") || (field == "vary" && d >= 1))
                return fail(error, bad);
            *it->second = d;
        }
        return true;
    }
    if (key == "model") {
        model = std::string(value);
        return true;
    }
    if (key == "bag.trigger") {
        if (value == "mixend")
            bagTrigger = BagTrigger::MixEnd;
        else if (value == "discharge")
            bagTrigger = BagTrigger::Discharge;
        else if (value == "manual")
            bagTrigger = BagTrigger::Manual;
        else
            return fail(error, bad);
        return true;
    }
    if (key.starts_with("fault.")) {
        const std::string device(key.substr(6));
        const bool indicator =
            device.size() == 4 && device.starts_with("ind") && device[3] >= '1' && device[3] <= '4';
        if (!indicator && device != "io")
            return fail(error, "unknown device " + device + " (ind1-ind4, io)");
        std::vector<Fault> list;
        if (!parseFaults(value, list))
            return fail(error, bad);
        for (const auto& f : list)
            if (!indicator && (f.kind == Fault::Digit || f.kind == Fault::Reset))
                return fail(error, bad + " (digit and reset are faults of an indicator)");
        // The same faults again (a control file read anew) keep their counts.
        const auto same = [](const Fault& a, const Fault& b) {
            return a.kind == b.kind && a.arg == b.arg && a.chance == b.chance &&
                   a.every == b.every && a.only == b.only;
        };
        auto& current = faults[device];
        if (!std::equal(list.begin(), list.end(), current.begin(), current.end(), same))
            current = std::move(list);
        return true;
    }
    if (key == "counts" || key == "mixer.discharge") {
        // Both must be positive: counts divides the cut-off counts in handleIndicator.
        if (!toNumber(value, d) || d <= 0)
            return fail(error, bad);
        (key == "counts" ? countsPerKg : mixerDischarge) = d;
        return true;
    }
    // A baud of 0 is allowed and makes charMicros 0, so answers leave without pacing.
    const std::pair<std::string_view, int*> ints[] = {
        {"io.address", &ioAddress},
        {"barcode.address", &barcodeAddress},
        {"remote.address", &remoteAddress},
        {"bag.delay", &bagDelayMs},
        {"baud", &baud},
        {"bits", &bitsPerChar},
        {"turnaround", &turnaroundMs},
        {"gap", &gapMs},
        {"history", &history},
    };
    for (const auto& [name, target] : ints) {
        if (key == name) {
            if (!toInt(value, n) || n < 0)
                return fail(error, bad);
            *target = n;
            return true;
        }
    }
    if (key == "seed") {
        if (!toInt(value, n))
            return fail(error, bad);
        // A negative seed wraps to a large unsigned value.
        seed = static_cast<unsigned>(n);
        return true;
    }
    return fail(error, "unknown setting " + std::string(key));
}

// Every bin starts full at its configured size.
Plant::Plant(Config config) : config_(std::move(config)) {
    reseed();
    for (std::size_t i = 0; i < 4; ++i)
        ind_[i].bin = config_.ind[i].bin;
}

void Plant::reseed() {
    // One stream per purpose, so that turning a fault on does not change how
    // the batches vary.
    noiseRng_.seed(config_.seed);
    // Offsets give three distinct streams from a single seed setting.
    batchRng_.seed(config_.seed + 1);
    faultRng_.seed(config_.seed + 2);
}

// The true net weight, without the drift and bounce that reading shows.
double Plant::weight(int line) const {
    if (line < 1 || line > 4)
        return 0;
    const auto& d = ind_[static_cast<std::size_t>(line - 1)];
    return d.gross - d.tare;
}

double Plant::reading(int line) const {
    return line >= 1 && line <= 4 ? shown(line - 1) : 0;
}

double Plant::binKg(int line) const {
    return line >= 1 && line <= 4 ? ind_[static_cast<std::size_t>(line - 1)].bin : 0;
}

std::array<double, 4> Plant::cutOffs(int line) const {
    return line >= 1 && line <= 4 ? ind_[static_cast<std::size_t>(line - 1)].cut
                                  : std::array<double, 4>{};
}

// Every transfer in step, stepIndicator and control moves mass from one of these figures to
// another, so fed_ grows exactly as much as the other six together.
MassBalance Plant::balance() const {
    MassBalance b{fed_, 0, 0, mixer_, bagged_, spilled_, removed_};
    for (const auto& d : ind_) {
        for (double kg : d.falling)
            b.inAir += kg;
        b.hoppers += d.gross;
    }
    return b;
}

std::string Plant::balanceLine() const {
    const MassBalance b = balance();
    char text[256];
    std::snprintf(text, sizeof text,
                  "fed=%.3f air=%.3f hoppers=%.3f mixer=%.3f bagged=%.3f spilled=%.3f "
                  "removed=%.3f",
                  b.fed, b.inAir, b.hoppers, b.mixer, b.bagged, b.spilled, b.removed);
    return text;
}

// Time on the wire for one character: 10 bits at 9600 baud give about 1041.7 µs. A baud of 0 gives
// 0.
double Plant::charMicros() const {
    return config_.baud > 0 ? 1e6 * config_.bitsPerChar / config_.baud : 0;
}

// The first indicator with a matching address wins.
int Plant::indicatorAt(int address) const {
    for (int i = 0; i < 4; ++i)
        if (config_.ind[static_cast<std::size_t>(i)].address == address)
            return i;
    return -1;
}

// Commands run once; settings, comments and blank lines are not commands, so applying them again
// changes nothing.
bool Plant::isCommand(std::string_view line) {
    const auto w = words(line);
    return !w.empty() && w[0] != "set" && w[0] != "fault" && !w[0].starts_with("#");
}

bool Plant::control(std::string_view line, std::string* error) {
    const auto w = words(line);
    if (w.empty() || w[0].starts_with("#"))
        return true;
    if (w[0] == "set" && w.size() == 3) {
        // A setting applied again as it stands changes nothing: a new seed
        // restarts the random streams, a bin given a new size starts full.
        const Config before = config_;
        if (!config_.set(w[1], w[2], error))
            return false;
        if (config_.seed != before.seed)
            reseed();
        for (std::size_t i = 0; i < 4; ++i)
            if (config_.ind[i].bin != before.ind[i].bin)
                ind_[i].bin = config_.ind[i].bin;
        return true;
    }
    // "fault ind1 slow 200" becomes the value "slow:200".
    if (w[0] == "fault" && (w.size() == 3 || w.size() == 4)) {
        std::string v(w[2]);
        if (w.size() == 4)
            v += ":" + std::string(w[3]);
        return config_.set("fault." + std::string(w[1]), v, error);
    }
    if (w[0] == "balance" && w.size() == 1)
        return true;
    int n = 0, v = 0;
    if (w[0] == "advance" && w.size() == 2 && toInt(w[1], n) && n >= 0) {
        if (!manualClock_)
            return fail(error, "advance needs the manual clock (--clock manual)");
        run(n);
        return true;
    }
    // Input bits 0–7; any nonzero value sets the bit and 0 clears it.
    if (w[0] == "input" && w.size() == 3 && toInt(w[1], n) && toInt(w[2], v) && n >= 0 && n < 8) {
        inputs_ = static_cast<std::uint8_t>(v ? (inputs_ | (1u << n)) : (inputs_ & ~(1u << n)));
        return true;
    }
    const bool lineCommand = w[0] == "zero" || w[0] == "empty" || w[0] == "reset" || w[0] == "fill";
    double kg = 0;
    if (lineCommand && (w.size() == 2 || (w[0] == "fill" && w.size() == 3)) && toInt(w[1], n) &&
        n >= 1 && n <= 4 && (w.size() == 2 || (toNumber(w[2], kg) && kg >= 0))) {
        const auto i = static_cast<std::size_t>(n - 1);
        auto& d = ind_[i];
        if (w[0] == "empty") {
            removed_ += d.gross;
            d.gross = 0;
            d.tare = 0;
        } else if (w[0] == "zero") {
            // Unlike the Z command, this has no zero-range limit.
            d.tare = d.gross + d.drift;
        } else if (w[0] == "reset") {
            resetIndicator(n - 1);
        } else {
            // With KG the amount is added to the bin; without it the bin is refilled to its
            // configured size.
            d.bin = w.size() == 3 ? d.bin + kg : config_.ind[i].bin;
        }
        return true;
    }
    return fail(error, "unknown command: " + std::string(line));
}

// The first call ties simulated time to the caller's clock. Steps are whole milliseconds and the
// remainder carries over: simTime_ 10,000 and now 12,700 give two steps, leaving simTime_ at
// 12,000.
void Plant::advance(Micros now) {
    if (!started_) {
        simTime_ = now;
        started_ = true;
    }
    while (!manualClock_ && simTime_ + 1000 <= now) {
        simTime_ += 1000;
        step();
    }
    if (!rx_.empty() && now - rxLast_ >= Micros(config_.gapMs) * 1000) {
        // A frame of unknown length ends with the silence after it.
        const std::string bytes = std::move(rx_);
        rx_.clear();
        frameIn(bytes, unframedDevice(bytes), now);
    }
}

// Only the manual clock's "advance MS" uses this: it runs one step per millisecond.
void Plant::run(Micros ms) {
    for (Micros k = 0; k < ms; ++k) {
        simTime_ += 1000;
        step();
    }
}

void Plant::step() {
    for (int i = 0; i < 4; ++i)
        stepIndicator(i);
    // When the bag arrives, input bit 0x08 turns on.
    if (bagAt_ >= 0 && simTime_ >= bagAt_) {
        inputs_ |= 0x08;
        bagAt_ = -1;
    }
    if (output(3)) {
        // kg/s over a 1 ms step: a mixer discharge of 5 kg/s moves 0.005 kg per step, never more
        // than the mixer holds.
        const double out = std::min(mixer_, config_.mixerDischarge / 1000);
        mixer_ -= out;
        // Without a bag under it the mixer discharges onto the floor.
        ((inputs_ & 0x08) != 0 ? bagged_ : spilled_) += out;
    }
}

// Shown weight is net weight plus drift plus a swing with a 250 ms period. The swing starts at 0
// when material lands and has shrunk to e^-3, about 5%, by the end of the settle time.
double Plant::shown(int i) const {
    const auto& d = ind_[static_cast<std::size_t>(i)];
    const auto& c = config_.ind[static_cast<std::size_t>(i)];
    double w = d.gross - d.tare + d.drift;
    if (c.bounce > 0 && c.settle > 0 && d.landedAt >= 0) {
        // A damped swing after the last material landed.
        const double ms = static_cast<double>(simTime_ - d.landedAt) / 1000;
        if (ms < c.settle)
            w +=
                c.bounce * std::exp(-3 * ms / c.settle) * std::sin(2 * std::numbers::pi * ms / 250);
    }
    return w;
}

int Plant::feedPhase(int i) const {
    // Coarse up to the Big cut-off, medium up to the Fast one, fine up to the
    // final one; a cut-off of 0 is skipped. The indicator goes by its reading.
    const auto& d = ind_[static_cast<std::size_t>(i)];
    const double net = shown(i);
    // With cut {10, 9.5, 8, 0}, a reading of 7 gives phase 3, 8.7 gives 2, 9.8 gives 1 and 10.1
    // gives 0.
    if (d.cut[2] > 0 && net < d.cut[2])
        return 3;
    if (d.cut[1] > 0 && net < d.cut[1])
        return 2;
    if (d.cut[0] > 0 && net < d.cut[0])
        return 1;
    return 0;
}

// Draws flow and fall factors for the whole batch from batchRng_. A vary of 0 keeps both at 1.
void Plant::startBatch(int i) {
    auto& d = ind_[static_cast<std::size_t>(i)];
    const double vary = config_.ind[static_cast<std::size_t>(i)].vary;
    if (vary <= 0) {
        d.flowFactor = d.fallFactor = 1;
        return;
    }
    std::uniform_real_distribution<double> spread(1 - vary, 1 + vary);
    d.flowFactor = spread(batchRng_);
    d.fallFactor = spread(batchRng_);
}

// Keeps gross, bin, drift and the material still falling.
void Plant::resetIndicator(int i) {
    auto& d = ind_[static_cast<std::size_t>(i)];
    d.cut = {};
    d.tare = 0;
    d.phase = 0;
    d.discharging = false;
}

void Plant::stepIndicator(int i) {
    auto& d = ind_[static_cast<std::size_t>(i)];
    const auto& c = config_.ind[static_cast<std::size_t>(i)];
    // The rate for the current phase in kg/s, scaled by the batch's factor, becomes kg per 1 ms
    // step.
    double kg = (d.phase == 3   ? c.coarse
                 : d.phase == 2 ? c.medium
                 : d.phase == 1 ? c.fine
                                : 0) *
                d.flowFactor / 1000;
    // A bin size of 0 means the supply never runs out.
    if (c.bin > 0) {
        // A bin running low feeds less; an empty one feeds nothing.
        if (c.low > 0 && d.bin < c.low)
            kg *= std::max(d.bin / c.low, 0.1);
        kg = std::min(kg, d.bin);
        d.bin -= kg;
    }
    fed_ += kg;
    // One entry per step, zeros included, so the deque is a delay line fallMs entries long.
    d.falling.push_back(kg);
    // Material takes the fall time from the gate to the hopper; without one of
    // its own that is inflight/fine, so that the fine flow in the air at the
    // final cut-off is the in-flight amount.
    const double fall = c.fall > 0 ? c.fall : c.fine > 0 ? c.inflight / c.fine * 1000 : 0;
    // With an inflight of 0.2 kg and a fine rate of 1 kg/s, the fall takes 200 ms.
    const auto fallMs = static_cast<std::size_t>(std::lround(fall * d.fallFactor));
    while (d.falling.size() > fallMs) {
        // Only material that actually lands restarts the bounce.
        if (d.falling.front() > 0) {
            d.gross += d.falling.front();
            d.landedAt = simTime_;
        }
        d.falling.pop_front();
    }
    if (d.phase > 0)
        d.phase = std::min(d.phase, feedPhase(i));
    // Discharge runs down to the residue, at most the discharge rate per step.
    if (d.discharging && d.gross > c.residue) {
        const double out = std::min(d.gross - c.residue, c.discharge / 1000);
        d.gross -= out;
        mixer_ += out;
    }
    // The drift rate is per minute, so each 1 ms step adds one 60,000th of it.
    d.drift += c.drift / 60000;
}

void Plant::receive(std::string_view bytes, Micros now) {
    // The plant is advanced first so that physics and any gap timeout up to now happen before the
    // new bytes are added.
    advance(now);
    if (bytes.empty())
        return;
    rx_.append(bytes);
    rxLast_ = now;
    parse(now);
}

// Callers pass at least one byte. A 'B' frame goes by its address byte; any other frame starting
// with STX is "?", and anything else is "raw".
std::string Plant::unframedDevice(std::string_view bytes) const {
    if (bytes.size() >= 2 && bytes[0] == 'B') {
        const int a = static_cast<unsigned char>(bytes[1]);
        return a == config_.barcodeAddress  ? "barcode"
               : a == config_.remoteAddress ? "remote"
                                            : "?";
    }
    return bytes[0] == STX ? "?" : "raw";
}

// Starting at 1 means the first byte, which did not parse, is always dropped. With no frame start
// and no CR LF in view, it waits, and advance flushes the bytes after the gap.
void Plant::dropJunk(Micros now) {
    // Junk ends where a frame may start (STX, or "B" and the address of the
    // printer or the display), at CR LF, or with the silence after it.
    std::size_t end = 1;
    for (; end < rx_.size(); ++end) {
        if (rx_[end] == STX)
            break;
        if (rx_[end] == 'B' && end + 1 < rx_.size()) {
            const int a = static_cast<unsigned char>(rx_[end + 1]);
            if (a == config_.barcodeAddress || a == config_.remoteAddress)
                break;
        }
    }
    if (end == rx_.size()) {
        end = rx_.find("\r\n");
        if (end == std::string::npos)
            return;
        end += 2;
    }
    const std::string junk = rx_.substr(0, end);
    rx_.erase(0, end);
    frameIn(junk, unframedDevice(junk), now);
}

void Plant::parse(Micros now) {
    // Loops until no bytes remain or no progress is made.
    while (!rx_.empty()) {
        const std::size_t before = rx_.size();
        if (rx_[0] == 'B') {
            // Text frames ("B" + address + text) end at CR LF or at the silence.
            const auto crlf = rx_.find("\r\n", 2);
            if (crlf == std::string::npos)
                return;
            const std::string frame = rx_.substr(0, crlf + 2);
            rx_.erase(0, crlf + 2);
            frameIn(frame, unframedDevice(frame), now);
            continue;
        }
        if (rx_[0] == STX) {
            if (rx_.size() < 3)
                return;
            const int addr = static_cast<unsigned char>(rx_[1]);
            const char cmd = rx_[2];
            std::size_t len = 0;
            std::string device = "?";
            // 'W' is an I/O frame only at the I/O address; at any other address it has no length
            // and is treated as junk.
            if (cmd == 'W' && addr == config_.ioAddress) {
                len = kIoFrameLength;
                device = "io";
            } else if ((len = indicatorFrameLength(cmd)) != 0) {
                // An unknown address keeps the device "?": the frame is still taken whole and
                // logged, but not answered.
                if (const int i = indicatorAt(addr); i >= 0)
                    device = "ind" + std::to_string(i + 1);
            }
            // Plausibility is tested on the bytes so far, so a contradicting byte turns the frame
            // into junk before all of it has arrived.
            if (len != 0 && plausibleFrame(std::string_view(rx_).substr(0, len), len)) {
                if (rx_.size() < len)
                    return; // the rest is on its way
                const std::string frame = rx_.substr(0, len);
                rx_.erase(0, len);
                frameIn(frame, device, now);
                continue;
            }
        }
        dropJunk(now);
        // No progress means waiting for more bytes or for the gap.
        if (rx_.size() == before)
            return;
    }
}

void Plant::log(Frame f) {
    if (logger_)
        logger_(f);
    frames_.push_back(std::move(f));
    // At least one frame is always kept, whatever the history setting.
    while (frames_.size() > static_cast<std::size_t>(std::max(config_.history, 1)))
        frames_.pop_front();
}

// seen counts only frames whose command letter matches, so every:3 fires on the 3rd, 6th, … of
// those. faultRng_ is drawn only when the chance is below 1. The returned faults are copies.
std::vector<Fault> Plant::firing(const std::string& device, char command) {
    std::vector<Fault> out;
    const auto it = config_.faults.find(device);
    if (it == config_.faults.end())
        return out;
    for (auto& f : it->second) {
        if (f.only != 0 && f.only != command)
            continue;
        ++f.seen;
        if (f.every > 0 && f.seen % f.every != 0)
            continue;
        if (f.chance < 1 && std::uniform_real_distribution<double>(0, 1)(faultRng_) >= f.chance)
            continue;
        out.push_back(f);
    }
    return out;
}

void Plant::frameIn(std::string_view bytes, const std::string& device, Micros now) {
    log(Frame{now, true, device, std::string(bytes)});
    // The frame's own time on the wire: the pseudo-terminal delivers it at once.
    const Micros requestEnd = now + static_cast<Micros>(bytes.size() * charMicros());
    // Barcode, remote, raw and "?" frames are only logged.
    if (device != "io" && !device.starts_with("ind"))
        return;
    // parse only passes I/O and indicator frames complete, so byte 2 is the command letter.
    const auto faults = firing(device, bytes[2]);
    const auto has = [&](Fault::Kind k) {
        return std::any_of(faults.begin(), faults.end(),
                           [k](const Fault& f) { return f.kind == k; });
    };
    if (device == "io") {
        handleIo(bytes, !has(Fault::Ignore), requestEnd, faults);
        return;
    }
    const int i = device[3] - '1';
    // The reset comes first, so the frame then acts on a freshly reset indicator.
    if (has(Fault::Reset))
        resetIndicator(i);
    // With Ignore, the frame is answered but not acted on.
    handleIndicator(i, bytes, !has(Fault::Ignore), requestEnd, faults);
}

void Plant::handleIndicator(int i, std::string_view f, bool carryOut, Micros requestEnd,
                            const std::vector<Fault>& faults) {
    auto& d = ind_[static_cast<std::size_t>(i)];
    const auto& c = config_.ind[static_cast<std::size_t>(i)];
    const char cmd = f[2];
    if (carryOut && cmd == 'G') {
        for (std::size_t k = 0; k < 4; ++k) {
            int counts = 0;
            // Four 5-digit counts at bytes 3, 8, 13 and 18; with 100 counts per kg, "01000" is 10
            // kg. A count that does not parse stays 0.
            toInt(f.substr(3 + 5 * k, 5), counts);
            d.cut[k] = counts / config_.countsPerKg;
        }
        d.discharging = false;
        // A new batch starts only from idle and only with a final cut-off; a G while feeding just
        // replaces the cut-offs.
        if (d.phase == 0 && d.cut[0] > 0)
            startBatch(i);
        d.phase = feedPhase(i);
    } else if (carryOut && cmd == 'F') {
        d.phase = 0;
    } else if (carryOut && cmd == 'O') {
        // The output pattern that starts the discharge depends on the model setting's prefix.
        const std::string_view expected =
            config_.model.starts_with("HP11") ? "00001000" : "10000000";
        if (f.substr(3, 8) == expected)
            d.discharging = true;
    } else if (carryOut && cmd == 'Z') {
        // Zero takes out at most the zero range from the power-on zero.
        if (c.zeroRange <= 0 || std::abs(d.gross + d.drift) <= c.zeroRange)
            d.tare = d.gross + d.drift;
    }
    double kg = shown(i);
    if (c.noise > 0)
        kg += std::uniform_real_distribution<double>(-c.noise, c.noise)(noiseRng_);
    // 12.345 kg at 100 counts per kg gives 1235, printed as " 0001235"; -0.5 kg gives "-0000050".
    // The modulo keeps the field at seven digits.
    const long long counts = std::llround(kg * config_.countsPerKg);
    char w[16];
    std::snprintf(w, sizeof w, "%c%07lld", counts < 0 ? '-' : ' ', std::llabs(counts) % 10000000);
    // STX, address, 8-character weight, command letter, phase digit, D or S, 11 zeros, CR LF: 26
    // bytes.
    std::string a{STX, static_cast<char>(c.address)};
    a += w;
    a += cmd;
    a += static_cast<char>('0' + d.phase);
    a += d.discharging ? 'D' : 'S';
    a += std::string(11, '0');
    a += "\r\n";
    for (const auto& fault : faults) {
        if (fault.kind == Fault::Digit) {
            // One digit of the weight (bytes 4 to 10) reads as another.
            const std::size_t at = 3 + faultRng_() % 7;
            a[at] = static_cast<char>('0' + (a[at] - '0' + 1 + faultRng_() % 9) % 10);
        }
    }
    answer("ind" + std::to_string(i + 1), std::move(a), requestEnd, faults);
}

void Plant::handleIo(std::string_view f, bool carryOut, Micros requestEnd,
                     const std::vector<Fault>& faults) {
    const auto lo = static_cast<unsigned char>(f[3]);
    const auto hi = static_cast<unsigned char>(f[4]);
    if (carryOut) {
        // The outputs are 16 bits, low byte first.
        const auto next = static_cast<std::uint16_t>(lo | (hi << 8));
        const bool mixWas = output(2), dischargeWas = output(3);
        outputs_ = next;
        // The bag's delay runs on the physics' time.
        const Micros due =
            (manualClock_ ? simTime_ : requestEnd) + Micros(config_.bagDelayMs) * 1000;
        // MixEnd fires when output 2 turns off, Discharge when output 3 turns on; Manual schedules
        // nothing, which leaves bit 0x08 to the control file's "input" command.
        if (config_.bagTrigger == BagTrigger::MixEnd && mixWas && !output(2))
            bagAt_ = due;
        if (config_.bagTrigger == BagTrigger::Discharge && !dischargeWas && output(3))
            bagAt_ = due;
        if (dischargeWas && !output(3)) {
            // The filled bag is taken away.
            inputs_ &= static_cast<std::uint8_t>(~0x08u);
            bagAt_ = -1;
        }
    }
    // The answer shows the outputs as they really are.
    answer("io",
           std::string{STX, static_cast<char>(config_.ioAddress), 'W',
                       static_cast<char>(outputs_ & 0xFF), static_cast<char>(outputs_ >> 8),
                       static_cast<char>(inputs_), ETX},
           requestEnd, faults);
}

void Plant::answer(const std::string& device, std::string bytes, Micros requestEnd,
                   const std::vector<Fault>& faults) {
    // The answer starts once the request has crossed the wire and the turnaround time has passed.
    Micros start = requestEnd + Micros(config_.turnaroundMs) * 1000;
    Micros babbleMs = -1;
    for (const auto& fault : faults) {
        switch (fault.kind) {
        case Fault::Silent:
            // A silent device queues nothing and logs no answer.
            return;
        case Fault::Slow:
            start += Micros(fault.arg) * 1000;
            break;
        case Fault::Short:
            // One byte missing before the end: 25 bytes from an indicator, 6 from the controller.
            bytes.erase(bytes.size() - (device == "io" ? 1 : 3), 1);
            break;
        case Fault::Garbled:
            for (char& ch : bytes)
                ch = static_cast<char>(ch ^ 0x55);
            break;
        case Fault::Address:
            bytes[1] = static_cast<char>(fault.arg);
            break;
        case Fault::Babble:
            babbleMs = fault.arg;
            break;
        default:
            break;
        }
    }
    // Each byte leaves when the line is free and its bits have been sent.
    double t = static_cast<double>(std::max(start, tx_.empty() ? start : tx_.back().first));
    if (babbleMs >= 0) {
        // A device that keeps talking: its answer without the CR LF, again
        // every 100 ms.
        const std::string body = bytes.substr(0, bytes.size() - 2);
        log(Frame{static_cast<Micros>(t), false, device, body});
        for (Micros at = 0; at < babbleMs * 1000; at += 100000) {
            double b = t + static_cast<double>(at);
            for (char ch : body)
                tx_.emplace_back(static_cast<Micros>(b += charMicros()), ch);
        }
        return;
    }
    log(Frame{static_cast<Micros>(t), false, device, bytes});
    for (char ch : bytes) {
        // Each byte is stamped with the time its last bit leaves: starting at 0 and 10 bits per
        // character at 9600 baud, the first byte is due at about 1,042 µs.
        t += charMicros();
        tx_.emplace_back(static_cast<Micros>(t), ch);
    }
}

std::string Plant::transmit(Micros now) {
    advance(now);
    std::string out;
    // Stops at the first byte that is not due yet, so bytes leave in the order they were queued.
    while (!tx_.empty() && tx_.front().first <= now) {
        out += tx_.front().second;
        tx_.pop_front();
    }
    return out;
}

// The earliest of the next byte, the end of the receive gap and, with the real clock, the bag's
// arrival. Physics steps are not counted; main's 5 ms cap covers them.
Micros Plant::nextEvent() const {
    Micros next = -1;
    if (!tx_.empty())
        next = tx_.front().first;
    if (!rx_.empty()) {
        const Micros gapEnd = rxLast_ + Micros(config_.gapMs) * 1000;
        next = next < 0 ? gapEnd : std::min(next, gapEnd);
    }
    if (bagAt_ >= 0 && !manualClock_)
        next = next < 0 ? bagAt_ : std::min(next, bagAt_);
    return next;
}

void ControlFile::apply(Plant& plant, std::string_view text,
                        const std::function<void(const std::string&, const std::string&)>& report) {
    std::vector<std::string> lines;
    for (auto l : split(text, '\n'))
        lines.emplace_back(l.ends_with('\r') ? l.substr(0, l.size() - 1) : l);
    // The final newline leaves an empty last piece, which is not counted as a line.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    // The k-th copy of a command runs when the previous version had fewer copies.
    std::map<std::string, int> before;
    for (const auto& l : lines_)
        ++before[l];
    for (const auto& line : lines) {
        const bool fresh = before[line]-- <= 0;
        // Settings are applied on every read; only repeated commands are skipped.
        if (!fresh && Plant::isCommand(line))
            continue;
        std::string error;
        const bool ok = plant.control(line, &error);
        // Only new lines are reported; an error with no text is reported as the line itself.
        if (fresh && report)
            report(line, ok ? std::string() : (error.empty() ? line : error));
    }
    // Kept for the next comparison.
    lines_ = std::move(lines);
}

} // namespace plantsim
