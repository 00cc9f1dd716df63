#pragma once
// The I/O test: one harmless exchange with each indicator and the I/O
// controller, showing for each whether it answered.

#include <array>
#include <functional>
#include <string>

namespace bp {

class Beeper;
class PlantLine;
struct Settings;

class IoTest final {
public:
    /// Nothing is owned.
    IoTest(const Settings& settings, PlantLine& plant, Beeper& beeper);

    /// The text a field shows before a test run (field 1 to 5), stored bytes.
    static std::string initialText(int field);

    /// Called when field 1 to 5 has a new text.
    void setRedraw(std::function<void(int field)> redraw) { redraw_ = std::move(redraw); }

    /// The test run: cut-offs 0 to each indicator, all outputs cleared, a tone
    /// after each device. Leaves the plant at rest and the port closed.
    void IOSTART();

    /// The five texts (stored bytes).
    std::array<std::string, 5> cSay;

private:
    void show(int field, std::string text, bool tone);

    const Settings& settings_;
    PlantLine& plant_;
    Beeper& beeper_;
    std::function<void(int)> redraw_;
};

} // namespace bp
