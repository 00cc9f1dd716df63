#include "plant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace plantsim {

namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

bool toNumber(std::string_view s, double& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool toInt(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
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

bool parseFault(std::string_view v, Fault& f) {
    const auto colon = v.find(':');
    const std::string_view kind = v.substr(0, colon);
    f = {};
    if (kind == "none")
        f.kind = Fault::None;
    else if (kind == "silent")
        f.kind = Fault::Silent;
    else if (kind == "short")
        f.kind = Fault::Short;
    else if (kind == "garbled")
        f.kind = Fault::Garbled;
    else if (kind == "slow")
        f.kind = Fault::Slow;
    else
        return false;
    if (f.kind == Fault::Slow)
        return colon != std::string_view::npos && toInt(v.substr(colon + 1), f.ms) && f.ms >= 0;
    return colon == std::string_view::npos;
}

} // namespace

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
            if (!toNumber(value, d) || d < 0)
                return fail(error, bad);
            if (field == "coarse")
                c.coarse = d;
            else if (field == "medium")
                c.medium = d;
            else if (field == "fine")
                c.fine = d;
            else if (field == "inflight")
                c.inflight = d;
            else if (field == "noise")
                c.noise = d;
            else if (field == "discharge")
                c.discharge = d;
            else
                return fail(error, "unknown setting " + std::string(key));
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
        Fault f;
        if (!parseFault(value, f))
            return fail(error, bad);
        faults[std::string(key.substr(6))] = f;
        return true;
    }
    if (key == "counts") {
        if (!toNumber(value, d) || d <= 0)
            return fail(error, bad);
        countsPerKg = d;
        return true;
    }
    const std::pair<std::string_view, int*> ints[] = {
        {"io.address", &ioAddress},
        {"barcode.address", &barcodeAddress},
        {"remote.address", &remoteAddress},
        {"bag.delay", &bagDelayMs},
        {"baud", &baud},
        {"bits", &bitsPerChar},
        {"turnaround", &turnaroundMs},
        {"gap", &gapMs},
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
        seed = static_cast<unsigned>(n);
        return true;
    }
    return fail(error, "unknown setting " + std::string(key));
}

Plant::Plant(Config config) : config_(std::move(config)), rng_(config_.seed) {}

double Plant::weight(int line) const {
    if (line < 1 || line > 4)
        return 0;
    const auto& d = ind_[static_cast<std::size_t>(line - 1)];
    return d.gross - d.tare;
}

double Plant::charMicros() const {
    return config_.baud > 0 ? 1e6 * config_.bitsPerChar / config_.baud : 0;
}

int Plant::indicatorAt(int address) const {
    for (int i = 0; i < 4; ++i)
        if (config_.ind[static_cast<std::size_t>(i)].address == address)
            return i;
    return -1;
}

bool Plant::control(std::string_view line, std::string* error) {
    const auto w = words(line);
    if (w.empty() || w[0].starts_with("#"))
        return true;
    if (w[0] == "set" && w.size() == 3)
        return config_.set(w[1], w[2], error);
    if (w[0] == "fault" && (w.size() == 3 || w.size() == 4)) {
        std::string v(w[2]);
        if (w.size() == 4)
            v += ":" + std::string(w[3]);
        return config_.set("fault." + std::string(w[1]), v, error);
    }
    int n = 0, v = 0;
    if (w[0] == "input" && w.size() == 3 && toInt(w[1], n) && toInt(w[2], v) && n >= 0 && n < 8) {
        inputs_ = static_cast<std::uint8_t>(v ? (inputs_ | (1u << n)) : (inputs_ & ~(1u << n)));
        return true;
    }
    if ((w[0] == "zero" || w[0] == "empty") && w.size() == 2 && toInt(w[1], n) && n >= 1 &&
        n <= 4) {
        auto& d = ind_[static_cast<std::size_t>(n - 1)];
        if (w[0] == "empty")
            d.gross = 0;
        d.tare = d.gross;
        return true;
    }
    return fail(error, "unknown command: " + std::string(line));
}

void Plant::advance(Micros now) {
    if (!started_) {
        simTime_ = now;
        started_ = true;
    }
    while (simTime_ + 1000 <= now) {
        simTime_ += 1000;
        step();
    }
    if (!rx_.empty() && now - rxLast_ >= Micros(config_.gapMs) * 1000) {
        // A frame of unknown length ends with the silence after it.
        const std::string bytes = std::move(rx_);
        rx_.clear();
        std::string device = "?";
        if (bytes.size() >= 2 && bytes[0] == 'B') {
            const int a = static_cast<unsigned char>(bytes[1]);
            device = a == config_.barcodeAddress  ? "barcode"
                     : a == config_.remoteAddress ? "remote"
                                                  : "?";
        } else if (bytes[0] != STX) {
            device = "raw";
        }
        frameIn(bytes, device, now);
    }
}

void Plant::step() {
    for (int i = 0; i < 4; ++i)
        stepIndicator(i);
    if (bagAt_ >= 0 && simTime_ >= bagAt_) {
        inputs_ |= 0x08;
        bagAt_ = -1;
    }
    if (output(3)) {
        const double out = std::min(mixer_, 0.2); // 200 kg/s into the bag
        mixer_ -= out;
        bagged_ += out;
    }
}

int Plant::feedPhase(const Indicator& d) {
    // Coarse up to the Big cut-off, medium up to the Fast one, fine up to the
    // final one; a cut-off of 0 is skipped.
    const double net = d.gross - d.tare;
    if (d.cut[2] > 0 && net < d.cut[2])
        return 3;
    if (d.cut[1] > 0 && net < d.cut[1])
        return 2;
    if (d.cut[0] > 0 && net < d.cut[0])
        return 1;
    return 0;
}

void Plant::stepIndicator(int i) {
    auto& d = ind_[static_cast<std::size_t>(i)];
    const auto& c = config_.ind[static_cast<std::size_t>(i)];
    const double rate = d.phase == 3   ? c.coarse
                        : d.phase == 2 ? c.medium
                        : d.phase == 1 ? c.fine
                                       : 0;
    d.falling.push_back(rate / 1000);
    // Material takes inflight/fine seconds from the gate to the hopper, so the
    // fine flow still in the air at the final cut-off is the in-flight amount.
    const std::size_t fallMs =
        c.fine > 0 ? static_cast<std::size_t>(std::lround(c.inflight / c.fine * 1000)) : 0;
    while (d.falling.size() > fallMs) {
        d.gross += d.falling.front();
        d.falling.pop_front();
    }
    if (d.phase > 0)
        d.phase = std::min(d.phase, feedPhase(d));
    if (d.discharging && d.gross > 0) {
        const double out = std::min(d.gross, c.discharge / 1000);
        d.gross -= out;
        mixer_ += out;
    }
}

void Plant::receive(std::string_view bytes, Micros now) {
    advance(now);
    if (bytes.empty())
        return;
    rx_.append(bytes);
    rxLast_ = now;
    parse(now);
}

void Plant::parse(Micros now) {
    while (!rx_.empty()) {
        std::size_t len = 0;
        std::string device = "?";
        if (rx_[0] == STX) {
            if (rx_.size() < 3)
                return;
            const int addr = static_cast<unsigned char>(rx_[1]);
            const char cmd = rx_[2];
            if (cmd == 'W' && addr == config_.ioAddress) {
                len = 6;
                device = "io";
            } else if ((len = indicatorFrameLength(cmd)) != 0) {
                const int i = indicatorAt(addr);
                if (i >= 0)
                    device = "ind" + std::to_string(i + 1);
            }
        }
        if (len == 0) {
            // Text frames ("B" + address + text) and unknown bytes end at CR LF
            // or, without one, at the silence after them (see advance()).
            const auto crlf = rx_.find("\r\n", rx_[0] == 'B' ? 2 : 0);
            if (crlf == std::string::npos)
                return;
            len = crlf + 2;
            if (rx_.size() >= 2 && rx_[0] == 'B') {
                const int a = static_cast<unsigned char>(rx_[1]);
                device = a == config_.barcodeAddress  ? "barcode"
                         : a == config_.remoteAddress ? "remote"
                                                      : "?";
            } else if (rx_[0] != STX) {
                device = "raw";
            }
        }
        if (rx_.size() < len)
            return;
        const std::string frame = rx_.substr(0, len);
        rx_.erase(0, len);
        frameIn(frame, device, now);
    }
}

void Plant::frameIn(std::string_view bytes, const std::string& device, Micros now) {
    const Frame f{now, true, device, std::string(bytes)};
    frames_.push_back(f);
    if (logger_)
        logger_(f);
    // The frame's own time on the wire: the pseudo-terminal delivers it at once.
    const Micros requestEnd = now + static_cast<Micros>(bytes.size() * charMicros());
    if (device == "io")
        handleIo(bytes, requestEnd);
    else if (device.starts_with("ind"))
        handleIndicator(device[3] - '1', bytes, requestEnd);
}

void Plant::handleIndicator(int i, std::string_view f, Micros requestEnd) {
    auto& d = ind_[static_cast<std::size_t>(i)];
    const char cmd = f[2];
    if (f.substr(f.size() - 2) != "\r\n")
        return; // not a frame this indicator understands
    if (cmd == 'G') {
        unsigned sum = 0;
        for (std::size_t k = 0; k < 23; ++k)
            sum += static_cast<unsigned char>(f[k]);
        if (static_cast<unsigned char>(f[23]) != sum % 256)
            return; // checksum wrong: no answer
        for (std::size_t k = 0; k < 4; ++k) {
            int counts = 0;
            if (!toInt(f.substr(3 + 5 * k, 5), counts))
                return;
            d.cut[k] = counts / config_.countsPerKg;
        }
        d.discharging = false;
        d.phase = feedPhase(d);
    } else if (cmd == 'F') {
        if (static_cast<unsigned char>(f[3]) != 0xFE)
            return;
        d.phase = 0;
    } else if (cmd == 'O') {
        const std::string_view expected =
            config_.model.starts_with("HP11") ? "00001000" : "10000000";
        if (f.substr(3, 8) == expected)
            d.discharging = true;
    } else if (cmd == 'Z') {
        d.tare = d.gross;
    }
    const auto& c = config_.ind[static_cast<std::size_t>(i)];
    double shown = d.gross - d.tare;
    if (c.noise > 0)
        shown += std::uniform_real_distribution<double>(-c.noise, c.noise)(rng_);
    const long long counts = std::llround(shown * config_.countsPerKg);
    char w[16];
    std::snprintf(w, sizeof w, "%c%07lld", counts < 0 ? '-' : ' ', std::llabs(counts) % 10000000);
    std::string a{STX, static_cast<char>(c.address)};
    a += w;
    a += cmd;
    a += static_cast<char>('0' + d.phase);
    a += d.discharging ? 'D' : 'S';
    a += std::string(11, '0');
    a += "\r\n";
    answer("ind" + std::to_string(i + 1), std::move(a), requestEnd);
}

void Plant::handleIo(std::string_view f, Micros requestEnd) {
    if (f[5] != ETX)
        return;
    const auto lo = static_cast<unsigned char>(f[3]);
    const auto hi = static_cast<unsigned char>(f[4]);
    const auto next = static_cast<std::uint16_t>(lo | (hi << 8));
    const bool mixWas = output(2), dischargeWas = output(3);
    outputs_ = next;
    const Micros delay = Micros(config_.bagDelayMs) * 1000;
    if (config_.bagTrigger == BagTrigger::MixEnd && mixWas && !output(2))
        bagAt_ = requestEnd + delay;
    if (config_.bagTrigger == BagTrigger::Discharge && !dischargeWas && output(3))
        bagAt_ = requestEnd + delay;
    if (dischargeWas && !output(3)) {
        // The filled bag is taken away.
        inputs_ &= static_cast<std::uint8_t>(~0x08u);
        bagAt_ = -1;
    }
    answer("io",
           std::string{STX, static_cast<char>(config_.ioAddress), 'W', static_cast<char>(lo),
                       static_cast<char>(hi), static_cast<char>(inputs_), ETX},
           requestEnd);
}

void Plant::answer(const std::string& device, std::string bytes, Micros requestEnd) {
    Fault fault;
    if (auto it = config_.faults.find(device); it != config_.faults.end())
        fault = it->second;
    Micros start = requestEnd + Micros(config_.turnaroundMs) * 1000;
    switch (fault.kind) {
    case Fault::Silent:
        return;
    case Fault::Slow:
        start += Micros(fault.ms) * 1000;
        break;
    case Fault::Short:
        // One byte missing before the end: 25 bytes from an indicator, 6 from the controller.
        bytes.erase(bytes.size() - (device == "io" ? 1 : 3), 1);
        break;
    case Fault::Garbled:
        for (char& ch : bytes)
            ch = static_cast<char>(ch ^ 0x55);
        break;
    case Fault::None:
        break;
    }
    const Frame f{start, false, device, bytes};
    frames_.push_back(f);
    if (logger_)
        logger_(f);
    // Each byte leaves when the line is free and its bits have been sent.
    double t = static_cast<double>(std::max(start, tx_.empty() ? start : tx_.back().first));
    for (char ch : bytes) {
        t += charMicros();
        tx_.emplace_back(static_cast<Micros>(t), ch);
    }
}

std::string Plant::transmit(Micros now) {
    advance(now);
    std::string out;
    while (!tx_.empty() && tx_.front().first <= now) {
        out += tx_.front().second;
        tx_.pop_front();
    }
    return out;
}

Micros Plant::nextEvent() const {
    Micros next = -1;
    if (!tx_.empty())
        next = tx_.front().first;
    if (!rx_.empty()) {
        const Micros gapEnd = rxLast_ + Micros(config_.gapMs) * 1000;
        next = next < 0 ? gapEnd : std::min(next, gapEnd);
    }
    if (bagAt_ >= 0)
        next = next < 0 ? bagAt_ : std::min(next, bagAt_);
    return next;
}

} // namespace plantsim
