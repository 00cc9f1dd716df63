#pragma once
// Every frame the system puts on the plant's serial line and every answer it
// reads, one place per device type. Frames are raw bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bp::frames {

inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
inline constexpr char CR = '\x0D';
inline constexpr char LF = '\x0A';

// ---- Weight indicators ----

/// Operation numbers of the indicator exchange.
enum IndicatorOp : int {
    ReadWeight = 0,
    SetCutOffs = 1,
    Release = 5,
    OpenDischarge = 6,
    Zero = 7,
};

/// Appends the checksum byte (sum of all bytes modulo 256, sent as it falls,
/// even when it equals CR or LF) and CR LF.
std::string SENDCS(std::string frame);

/// A count as five ASCII digits: leading zeros, cut to its last five digits;
/// a negative count goes as "00000".
std::string fiveDigits(std::int64_t count);

/// The discharge pattern of an indicator model: "00001000" for a model name
/// beginning with "HP11", "10000000" for any other.
std::string dischargePattern(std::string_view model);

/// The command frame of an operation for the indicator at `address` (sent as
/// a raw byte). `counts` are the four set-points in counts (set-cut-offs
/// only). Empty for an operation the indicators do not know.
std::string indicatorFrame(int address, int op, const std::array<std::int64_t, 4>& counts,
                           std::string_view model);

/// An answer is valid when it has at least 26 bytes, begins with STX and ends
/// with CR LF.
bool indicatorAnswerValid(std::string_view answer);
/// The count written in bytes 3 to 10 of a valid answer (leading blanks and a
/// sign allowed; reading stops at the first other character).
double indicatorAnswerCount(std::string_view answer);

/// Frames of the plant's line in printable form for logs: "<02><01>R!<0D><0A>".
std::string printable(std::string_view bytes);

// ---- I/O controller ----

/// STX, address byte, "W", low byte (outputs 1-8), high byte (9-16), ETX.
std::string ioFrame(int address, std::uint8_t low, std::uint8_t high);
/// Bytes needed before the answer is judged.
inline constexpr std::size_t kIoAnswerSize = 7;
/// The input byte of a valid answer (byte 1 STX, byte 3 "W", byte 7 ETX), or
/// nothing when the answer is not valid.
std::optional<std::uint8_t> ioAnswerInputs(std::string_view answer);

} // namespace bp::frames
