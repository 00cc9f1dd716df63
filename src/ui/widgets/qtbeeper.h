#pragma once
// The program's beeper: the PC speaker where the machine allows, else the
// toolkit's beep.

#include "ui/beeper.h"

#include <memory>

namespace bp {

std::unique_ptr<Beeper> makeBeeper();

} // namespace bp
