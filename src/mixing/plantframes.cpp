/*
 * Builds the raw byte frames sent to the weight indicators and the I/O controller, and checks and
 * reads their answers. An indicator frame starts with STX and the address byte, then an operation
 * letter. The set-cut-offs frame carries four five-digit counts and a checksum before CR LF; the
 * other operations end with plain CR LF. An I/O frame is six fixed bytes ending in ETX, and
 * printable renders any frame for logs.
 */
#include "mixing/plantframes.h"

#include "xbase/format.h"

#include <cstdio>

namespace bp::frames {

// The sum covers every byte already in the frame, STX and address included; for "\x02\x01R!" it is
// 2+1+82+33 = 118, so the byte 0x76 is appended.
std::string SENDCS(std::string frame) {
    unsigned sum = 0;
    for (unsigned char c : frame)
        sum += c;
    frame.push_back(static_cast<char>(sum % 256));
    frame.push_back(CR);
    frame.push_back(LF);
    return frame;
}

std::string fiveDigits(std::int64_t count) {
    if (count < 0)
        count = 0;
    char buf[8];
    // The modulo keeps the value below 100000, so it fits an int and the 8-byte buffer; 1234567
    // gives "34567" and 42 gives "00042".
    std::snprintf(buf, sizeof buf, "%05d", static_cast<int>(count % 100000));
    return buf;
}

std::string dischargePattern(std::string_view model) {
    // substr on a shorter model returns the whole model, so a name under four characters never
    // matches.
    return model.substr(0, 4) == "HP11" ? "00001000" : "10000000";
}

std::string indicatorFrame(int address, int op, const std::array<std::int64_t, 4>& counts,
                           std::string_view model) {
    // The address goes out as one byte: address 1 becomes 0x01.
    std::string f{STX, static_cast<char>(address)};
    switch (op) {
    case ReadWeight:
        f += "R!";
        break;
    case SetCutOffs:
        f += 'G';
        for (auto c : counts)
            f += fiveDigits(c);
        // Only set-cut-offs returns here with a checksum; the other operations fall through to a
        // bare CR LF.
        return SENDCS(std::move(f));
    case Release:
        f += "F\xFE";
        break;
    case OpenDischarge:
        f += 'O';
        f += dischargePattern(model);
        break;
    case Zero:
        f += 'Z';
        break;
    default:
        // An unknown operation gives an empty frame, which HP_COMM never writes.
        return {};
    }
    f += CR;
    f += LF;
    return f;
}

bool indicatorAnswerValid(std::string_view answer) {
    // The size test comes first, so substr(size - 2) stays in range.
    return answer.size() >= 26 && answer.front() == STX &&
           answer.substr(answer.size() - 2) == "\r\n";
}

double indicatorAnswerCount(std::string_view answer) {
    return answer.size() < 3 ? 0 : xbase::valText(answer.substr(2, 8));
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // '<' is escaped as well, so a literal "<" shows as "<3C>" and cannot be mistaken for the
        // start of an escape.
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

std::string ioFrame(int address, std::uint8_t low, std::uint8_t high) {
    return std::string{
        STX, static_cast<char>(address), 'W', static_cast<char>(low), static_cast<char>(high), ETX};
}

std::optional<std::uint8_t> ioAnswerInputs(std::string_view answer) {
    // The size test comes first, so indexes 0 to 6 are in range; the inputs are the sixth byte.
    if (answer.size() < kIoAnswerSize || answer[0] != STX || answer[2] != 'W' || answer[6] != ETX)
        return std::nullopt;
    return static_cast<std::uint8_t>(answer[5]);
}

} // namespace bp::frames
