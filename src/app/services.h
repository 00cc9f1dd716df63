#pragma once
// The services the running program owns and hands to every screen: message
// boxes, the system clock, the speaker, the desktop launcher and the serial
// lines of the COM ports.

#include "platform/services.h"

#include <memory>

namespace bp {

class ConsoleBeeper;
class DesktopLauncher;
class MessageBoxPrompts;
class SystemClock;

/// Built once after the application object, destroyed before it.
class ProgramServices final {
public:
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    /// References to the services owned here.
    PlatformServices services() const;

private:
    std::unique_ptr<MessageBoxPrompts> prompts_;
    std::unique_ptr<SystemClock> clock_;
    std::unique_ptr<ConsoleBeeper> beeper_; // the PC speaker, else the toolkit's beep
    std::unique_ptr<DesktopLauncher> launcher_;
};

} // namespace bp
