#pragma once
// The outside world as the program hands it to its logic and screens: the
// running program's implementations (src/app) or a test's scripted ones.

#include <functional>
#include <memory>

namespace bp {

class Beeper;
class Clock;
class Launcher;
class Prompts;
class SerialLine;

/// References to the services; whoever builds the struct keeps them alive
/// for as long as it is used.
struct PlatformServices {
    Prompts& prompts;
    const Clock& clock;
    Beeper& beeper;
    Launcher& launcher;
    /// A new, closed serial line (the program: a QtSerialLine).
    std::function<std::unique_ptr<SerialLine>()> newSerialLine;
};

} // namespace bp
