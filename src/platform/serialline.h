#pragma once
// The plant's serial line as the logic sees it: open a COM port by name, apply
// a line setting, write bytes, read what has arrived without waiting, close.
// The program uses QtSerialLine; tests use ScriptedSerialLine or a line wired
// to the plant simulator.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bp {

/// Baud rate, parity, data bits and stop bits of a port.
struct LineSettings {
    int baud = 9600;
    char parity = 'N'; // N, E, O, M or S
    int dataBits = 8;  // 5 to 8
    int stopBits = 1;  // 1 or 2; 3 stands for 1.5
    bool operator==(const LineSettings&) const = default;
};

/// Parses a Windows port description such as "COM1:9600,N,8,1". The "COMn:"
/// head is optional; parity, data bits and stop bits may be left off (then N, 8
/// and 1, so a description cut after the data bits still applies). The old
/// two-digit baud abbreviations ("96" for 9600) are accepted. Empty when the
/// description cannot be applied.
std::optional<LineSettings> parseLineSettings(std::string_view description);

/// The device a port name stands for on this machine: "COMn" is the target of
/// a link or file named COMn (any case) in `dir` (the current directory when
/// empty) when there is one, otherwise /dev/ttyS<n-1>. Empty for a name that is
/// not "COM" followed by a number from 1 up.
std::string resolvePortPath(std::string_view portName, const std::string& dir = {});

/// Number of bytes the input and output queues hold.
inline constexpr int kSerialQueueSize = 1024;

/// One serial port. Not thread-safe; every call returns at once except
/// waitForData().
class SerialLine {
public:
    virtual ~SerialLine() = default;

    /// Opens the port "COMn" with 1024-byte queues; false when it cannot be opened.
    virtual bool open(std::string_view portName) = 0;
    /// Applies a line setting to the open port; false when it cannot be applied.
    virtual bool configure(const LineSettings& settings) = 0;
    /// Queues bytes for sending; false when the port refused them.
    virtual bool write(std::string_view bytes) = 0;
    /// What has arrived, at most maxBytes, without waiting.
    virtual std::string read(std::size_t maxBytes = kSerialQueueSize) = 0;
    /// Drops whatever has arrived and not been read, the driver's queue included.
    virtual void discardInput() = 0;
    /// Blocks until data may be read or ms milliseconds have passed. Callers
    /// measure silence on their Clock; a scripted line moves that clock.
    virtual void waitForData(int ms) = 0;
    /// True once a line error (framing, overrun, lost device) was seen since open.
    virtual bool hasError() const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

} // namespace bp
