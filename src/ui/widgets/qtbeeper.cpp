/*
 * Makes the program's beeper: a ConsoleBeeper handed the toolkit's beep as a callable.
 */
#include "ui/widgets/qtbeeper.h"

#include <QApplication>

namespace bp {

std::unique_ptr<Beeper> makeBeeper() {
    return std::make_unique<ConsoleBeeper>([] { QApplication::beep(); });
}

} // namespace bp
