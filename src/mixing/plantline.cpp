/*
 * Drives the plant's serial line: opening the port from settings and running request-and-answer
 * exchanges with up to four indicators and the I/O controller. Results land in the public run
 * state: cMActual, cLink, pOutput and pInput. CMPORT supplies the addresses: character 0 is the
 * I/O controller, 1 to 4 are the indicators, 8 is a further device, and CREMOTE names the remote
 * display. Each exchange drops pending input, writes its frame and gathers the answer through
 * collect under a silence rule and a hard deadline. A cut, malformed or foreign answer is refused.
 * The exchanges need COPEN first; IOZERO opens and closes the port itself.
 */
#include "mixing/plantline.h"

#include "data/settings.h"
#include "data/valuefuncs.h"
#include "mixing/plantframes.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "platform/serialline.h"
#include "xbase/format.h"

#include <algorithm>

namespace bp {

namespace {

// Numeric value of one address character; 0 for a missing or non-digit one.
int addressAt(const std::string& addresses, std::size_t pos) {
    if (pos >= addresses.size())
        return 0;
    const char c = addresses[pos];
    // Example: with CMPORT "31", position 0 gives 3 and position 5 gives 0.
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

bool isDigitAt(const std::string& s, std::size_t pos) {
    return pos < s.size() && s[pos] >= '0' && s[pos] <= '9';
}

} // namespace

PlantLine::PlantLine(const Settings& settings, SerialLine& line, const Clock& clock,
                     Prompts& prompts)
    : settings_(settings), line_(line), clock_(clock), prompts_(prompts) {}

bool PlantLine::ioEnabled() const {
    // An empty setting yields an empty substring, so the plant is disabled.
    return settings_.CUSEIO.substr(0, 1) == "1";
}

int PlantLine::indicatorAddress(int line) const {
    return line >= 1 && line <= 4 ? addressAt(settings_.CMPORT, static_cast<std::size_t>(line)) : 0;
}

int PlantLine::ioAddress() const {
    return addressAt(settings_.CMPORT, 0);
}

bool PlantLine::otherDeviceAddress(unsigned char byte, int asked) const {
    const int b = byte;
    // The asked device is never "other", even when its address also appears elsewhere in the
    // settings.
    if (b == asked)
        return false;
    if (b == ioAddress())
        return true;
    for (int n = 1; n <= 4; ++n)
        if (b == indicatorAddress(n) && b != 0)
            return true;
    if (isDigitAt(settings_.CMPORT, 8) && b == settings_.CMPORT[8] - '0')
        return true;
    const double remote = Settings::number(settings_.CREMOTE);
    // A remote setting of 0 or less means there is no remote display.
    return remote > 0 && b == static_cast<int>(remote);
}

bool PlantLine::COPEN() {
    const std::string& scale = settings_.CCPORT;
    bool ok = false;
    // The first character names the port, e.g. "COM1"; if parsing or configuring fails, the opened
    // port is closed again, so a failure always leaves it closed.
    if (!scale.empty() && line_.open("COM" + scale.substr(0, 1))) {
        const auto ls = parseLineSettings("COM" + scale.substr(0, 12));
        ok = ls && line_.configure(*ls);
        if (!ok)
            line_.close();
    }
    if (!ok)
        prompts_.info(cp874("  ส่วนการอ่านค่าน้ำหนัก"), cp874("ไม่สามารถเปิด COM.PORT ได้"));
    return ok;
}

void PlantLine::CLOSE() {
    if (line_.isOpen())
        line_.close();
}

bool PlantLine::isOpen() const {
    return line_.isOpen();
}

void PlantLine::setLink(int pos, char c, bool show) {
    if (!show)
        return;
    // Padded with '-' so positions 0 to 4 are always valid.
    if (cLink.size() < 5)
        cLink.resize(5, '-');
    cLink[static_cast<std::size_t>(pos)] = c;
    if (redraw_)
        redraw_(LinkField);
}

std::string PlantLine::collect(std::size_t enough, int silenceMs, bool untilCrLf, bool* cut) {
    std::string answer;
    const std::int64_t start = clock_.monotonicMs();
    // The deadline runs from the start, not from the last byte: a silence of 2000 plus the 2000
    // overrun gives 4000 ms in all.
    const std::int64_t deadline = start + silenceMs + kAnswerOverrunMs;
    std::int64_t mark = start;
    bool capped = false;
    for (;;) {
        // Asks for no more than the queue space left, so the answer never exceeds
        // kSerialQueueSize.
        const std::string got = line_.read(kSerialQueueSize - answer.size());
        const std::int64_t now = clock_.monotonicMs();
        if (!got.empty()) {
            answer += got;
            mark = now;
            if (untilCrLf && answer.size() >= 2 && answer.ends_with("\r\n"))
                break;
            if (enough > 0 && answer.size() >= enough)
                break;
        }
        // A device that keeps sending is cut off at the queue's size or the
        // deadline, whichever comes first.
        if (answer.size() >= kSerialQueueSize || now >= deadline) {
            capped = true;
            break;
        }
        // While bytes keep arriving, the loop reads again at once without waiting.
        if (!got.empty())
            continue;
        const std::int64_t quiet = now - mark;
        if (quiet >= silenceMs)
            break;
        // Each wait is at most 50 ms, so the silence and deadline tests run often; with a silence
        // of 1000 and 980 ms already quiet, it waits 20.
        const std::int64_t wait = std::min<std::int64_t>({silenceMs - quiet, deadline - now, 50});
        line_.waitForData(static_cast<int>(wait));
    }
    if (cut)
        *cut = capped;
    return answer;
}

std::string PlantLine::REPLY(bool* cut) {
    return collect(0, kReplySilenceMs, true, cut);
}

bool PlantLine::HP_COMM(int line, int op, double v1, double v2, double v3, double v4, bool show) {
    // Values are scaled by CDFIX into whole counts: with dfix 10, 12.35 becomes 123.5, which
    // rounds to 124; a negative value is clamped to 0.
    const double dfix = Settings::number(settings_.CDFIX);
    std::array<std::int64_t, 4> counts{};
    const std::array<double, 4> values{v1, v2, v3, v4};
    for (std::size_t i = 0; i < 4; ++i)
        counts[i] = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(xbase::roundHalfAway(values[i] * dfix, 0)));

    const int address = indicatorAddress(line);
    // Returning before discardInput leaves both the port and the screen untouched.
    if (address == 0)
        return false;
    const std::string frame = frames::indicatorFrame(address, op, counts, settings_.CINDIC);
    // A late answer to an earlier exchange must not be taken for this one's.
    line_.discardInput();
    bool cut = false;
    // A failed write or an empty frame yields an empty answer, which then fails validation.
    const std::string answer = !frame.empty() && line_.write(frame) ? REPLY(&cut) : std::string();

    if (!cut && frames::indicatorAnswerValid(answer) &&
        !otherDeviceAddress(static_cast<unsigned char>(answer[1]), address)) {
        const double count = frames::indicatorAnswerCount(answer);
        // A dfix of 0 stores weight 0 instead of dividing; a count of 1240 with dfix 10 stores
        // 124.
        cMActual[static_cast<std::size_t>(line - 1)] = dfix == 0 ? 0 : count / dfix;
        if (show && redraw_)
            redraw_(line);
        setLink(line, '-', show);
        return true;
    }
    // On failure the link field shows the line's digit in that line's position.
    setLink(line, static_cast<char>('0' + line), show);
    return false;
}

bool PlantLine::IOCONTROL(std::string_view mode, int output, int value, bool show) {
    if (mode == "W") {
        if (output >= 1 && output <= 16)
            pOutput[static_cast<std::size_t>(16 - output)] = value != 0 ? '1' : '0';
    } else if (mode == "C") {
        pOutput.assign(16, '0');
    }
    // The right half of the image (outputs 8 to 1) forms the low byte, and the left half the high
    // byte.
    const auto low = static_cast<std::uint8_t>(BIN2DEC(std::string_view(pOutput).substr(8, 8)));
    const auto high = static_cast<std::uint8_t>(BIN2DEC(std::string_view(pOutput).substr(0, 8)));

    const std::string frame = frames::ioFrame(ioAddress(), low, high);
    line_.discardInput();
    bool cut = false;
    const std::string answer = line_.write(frame)
                                   ? collect(frames::kIoAnswerSize, kIoSilenceMs, false, &cut)
                                   : std::string();
    const auto inputs = frames::ioAnswerInputs(answer);
    if (!cut && inputs && !otherDeviceAddress(static_cast<unsigned char>(answer[1]), ioAddress())) {
        pInput = DEC2BIN(*inputs);
        setLink(0, '-', show);
        return true;
    }
    setLink(0, '0', show);
    return false;
}

void PlantLine::IOZERO() {
    if (!ioEnabled()) {
        prompts_.info("  I/O Control", "I/O Control Section Disable !");
        return;
    }
    if (!COPEN())
        return;
    for (int n = 1; n <= 4; ++n) {
        // Only lines whose CMPORT character is a digit are zeroed; show is false, so the screen is
        // not redrawn.
        if (!isDigitAt(settings_.CMPORT, static_cast<std::size_t>(n)))
            continue;
        if (!HP_COMM(n, frames::Zero, 0, 0, 0, 0, false))
            prompts_.info(cp874("  ZERO FUNCTION"),
                          cp874("หัวอ่านที่ ") + std::to_string(n) + " = ERROR");
    }
    // Reached after failures too, so the port is closed whenever COPEN succeeded.
    CLOSE();
}

} // namespace bp
