#pragma once
// The I/O test screen, opened by the main window's test command.

#include "ui/widgets/dialogbase.h"

#include <array>

class QAbstractButton;
class QLabel;
class QWidget;

namespace bp {

class Beeper;
class Clock;
class IoTest;
class Prompts;
class SerialLine;
struct Settings;

/// Shows the five texts of an IoTest and runs it from the start button.
class IoTestDialog final : public DialogBase {
    Q_OBJECT
public:
    IoTestDialog(IoTest& test, QWidget* parent = nullptr);

    QLabel* field(int n) const { return fields_[static_cast<std::size_t>(n - 1)]; }
    QAbstractButton* startButton() const { return start_; }

private:
    IoTest& test_;
    std::array<QLabel*, 5> fields_{};
    QAbstractButton* start_ = nullptr;
};

/// The test command: opens the screen when Comm/Control is "1", else shows
/// "I/O Control Section Disable !". `line` is closed; the test opens it.
void IOTEST(QWidget* parent, const Settings& settings, Prompts& prompts, Beeper& beeper,
            SerialLine& line, const Clock& clock);

} // namespace bp
