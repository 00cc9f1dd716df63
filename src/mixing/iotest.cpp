/*
 * Runs the I/O test over a PlantLine and keeps five display texts in cSay: fields 1 to 4 for the
 * indicators and field 5 for the I/O controller. IOSTART resets every text and opens the port. It
 * then sends a cut-off frame to each indicator and shows its reading, sends a control command to
 * the controller and closes the port. Each result passes through show, which stores the text,
 * calls the redraw callback and may sound a tone.
 */
#include "mixing/iotest.h"

#include "data/settings.h"
#include "mixing/plantframes.h"
#include "mixing/plantline.h"
#include "platform/beeper.h"
#include "platform/cp874.h"
#include "xbase/format.h"
#include "xbase/text.h"
#include "xbase/value.h"

namespace bp {

namespace {

constexpr int kToneHz = 500;
constexpr int kToneMs = 100;

} // namespace

IoTest::IoTest(const Settings& settings, PlantLine& plant, Beeper& beeper)
    : settings_(settings), plant_(plant), beeper_(beeper) {
    // The texts are filled at construction so a view can draw them before any run; no redraw
    // callback is set yet.
    for (int f = 1; f <= 5; ++f)
        cSay[static_cast<std::size_t>(f - 1)] = initialText(f);
}

// Any field outside 1 to 5 gets an empty text.
std::string IoTest::initialText(int field) {
    if (field >= 1 && field <= 4)
        return cp874("การสื่อสารกับหัวอ่านที่ ") + std::to_string(field);
    return field == 5 ? cp874("การสื่อสารกับกล่องควบคุม") : std::string();
}

void IoTest::show(int field, std::string text, bool tone) {
    // field must be 1 to 5, since it indexes cSay directly.
    cSay[static_cast<std::size_t>(field - 1)] = std::move(text);
    if (redraw_)
        redraw_(field);
    if (tone)
        beeper_.beep(kToneHz, kToneMs);
}

void IoTest::IOSTART() {
    for (int f = 1; f <= 5; ++f)
        show(f, initialText(f), false);
    // If the port does not open, the fields keep their initial texts, no tone sounds and CLOSE is
    // not called.
    if (!plant_.COPEN())
        return;
    for (int n = 1; n <= 4; ++n) {
        std::string text = cp874("หัวอ่านที่ ") + std::to_string(n) + " = ";
        // On success the field shows the indicator's cMActual value, formatted with CFORMAT and
        // trimmed; on failure it shows ERROR.
        if (plant_.HP_COMM(n, frames::SetCutOffs, 0, 0, 0, 0, false))
            text += xbase::trim(xbase::transform(
                xbase::Value::number(plant_.cMActual[static_cast<std::size_t>(n - 1)]),
                settings_.CFORMAT));
        else
            text += "ERROR";
        show(n, std::move(text), true);
    }
    // Field 5 reports the controller's answer the same way, and the port is closed only after this
    // last exchange.
    const bool ok = plant_.IOCONTROL("C", 0, 0, false);
    show(5, cp874("กล่องควบคุม = ") + (ok ? "OK" : "ERROR"), true);
    plant_.CLOSE();
}

} // namespace bp
