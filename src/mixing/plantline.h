#pragma once
// The plant's serial line as one run sees it: opening the port, the exchanges
// with the weight indicators and the I/O controller, and the zero function.
// The run state that the exchanges keep (weights, link status, output and input
// images) lives here; the mixing dialog and the I/O test read it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bp {

class Clock;
class Prompts;
class SerialLine;
struct Settings;

class PlantLine final {
public:
    /// Field numbers passed to the redraw hook.
    enum Field : int { LinkField = 0 /* 1..4: actual weight of that line */ };

    /// Silence that ends an indicator answer and an I/O controller answer.
    static constexpr int kReplySilenceMs = 2000;
    static constexpr int kIoSilenceMs = 1000;
    /// However the bytes trickle in, an answer is cut this long after its
    /// silence rule would have ended a silent one, or at kSerialQueueSize
    /// bytes, and the exchange fails.
    static constexpr int kAnswerOverrunMs = 2000;

    /// Nothing is owned; all four must outlive the object. Settings are read
    /// at each call, so changes take effect at once.
    PlantLine(const Settings& settings, SerialLine& line, const Clock& clock, Prompts& prompts);
    PlantLine(const PlantLine&) = delete;
    PlantLine& operator=(const PlantLine&) = delete;

    /// Called when an exchange with the show flag changed a field on screen.
    void setRedraw(std::function<void(int field)> redraw) { redraw_ = std::move(redraw); }

    /// Opens "COM" + first character of Comm/Scale and applies "COM" + its first
    /// twelve characters. On failure shows the port message and returns false.
    bool COPEN();
    /// Closes the port (nothing happens when it is not open).
    void CLOSE();
    bool isOpen() const;

    /// One exchange with the indicator of weigh line `line` (1 to 4). True when
    /// it answered with a valid frame; its weight is then in cMActual[line-1].
    /// A line without an address fails at once without touching the port or
    /// the screen. Whatever the port holds is dropped before the command goes
    /// out, and an answer carrying the address of another device on the line
    /// (byte 2) is refused.
    bool HP_COMM(int line, int op, double v1 = 0, double v2 = 0, double v3 = 0, double v4 = 0,
                 bool show = true);
    /// Collects an indicator answer: until it ends with CR LF or 2 seconds pass
    /// without a byte arriving. `cut` is set when the answer was stopped by
    /// its size or time cap instead.
    std::string REPLY(bool* cut = nullptr);

    /// One exchange with the I/O controller. Mode "W" sets output `output`
    /// (1 to 16) to `value` (0 or 1) in the image, "C" clears all outputs,
    /// "R" (or any other mode) only polls. The image change stays even when the
    /// exchange fails. True when the controller answered with a valid frame
    /// whose byte 2 is not the address of an indicator, the barcode printer
    /// or the remote display.
    bool IOCONTROL(std::string_view mode, int output = 0, int value = 0, bool show = false);

    /// The zero function of the production screen.
    void IOZERO();

    /// Output n (1-16) of the image and input character k (1-8) of pInput.
    bool output(int n) const { return n >= 1 && n <= 16 && pOutput[16 - n] == '1'; }
    bool input(int k) const { return k >= 1 && k <= 8 && pInput[k - 1] == '1'; }

    /// Address of the indicator of a weigh line, 0 for none.
    int indicatorAddress(int line) const;
    /// Address of the I/O controller (0 is a valid address).
    int ioAddress() const;
    /// True when `byte` is the address of a device configured on the line
    /// (the I/O controller, an indicator, the barcode printer, the remote
    /// display) other than `asked`.
    bool otherDeviceAddress(unsigned char byte, int asked) const;
    /// Comm/Control is "1": the plant may be driven.
    bool ioEnabled() const;

    // Run state.
    std::array<double, 4> cMActual{}; // last weight read from each line
    std::string cLink = "-----";      // 1: I/O controller, n+1: indicator n
    std::string pOutput = std::string(16, '0');
    std::string pInput = std::string(8, '0');

private:
    std::string collect(std::size_t enough, int silenceMs, bool untilCrLf, bool* cut);
    void setLink(int pos, char c, bool show);

    const Settings& settings_;
    SerialLine& line_;
    const Clock& clock_;
    Prompts& prompts_;
    std::function<void(int)> redraw_;
};

} // namespace bp
