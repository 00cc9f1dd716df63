/*
 * Creates the program's services, each owned through a unique_ptr, and hands them out as
 * references inside a PlatformServices; the serial-line factory makes a new Qt serial line on each
 * call, owned by the caller.
 */
#include "app/services.h"

#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/desktoplauncher.h"
#include "platform/qtserialline.h"
#include "ui/widgets/messagebox.h"

#include <QApplication>

namespace bp {

ProgramServices::ProgramServices()
    : prompts_(std::make_unique<MessageBoxPrompts>()), clock_(std::make_unique<SystemClock>()),
      beeper_(std::make_unique<ConsoleBeeper>([] { QApplication::beep(); })),
      launcher_(std::make_unique<DesktopLauncher>()) {}

ProgramServices::~ProgramServices() = default;

PlatformServices ProgramServices::services() const {
    return {*prompts_, *clock_, *beeper_, *launcher_,
            [] { return std::unique_ptr<SerialLine>(std::make_unique<QtSerialLine>()); }};
}

} // namespace bp
