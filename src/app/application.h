#pragma once
// The program as a whole: error handler, start-up, main window, end.

#include "shell/commands.h"
#include "shell/startup.h"

#include <QString>

namespace bp {

struct PlatformServices;

/// Points fontconfig at the program's font substitutions (fonts.conf next to
/// the executable, else the source tree's). Call before QApplication exists.
void useFontSubstitutions(const char* argv0);

/// What the subsystems plug into the shell: the login of start-up and the
/// screens the main window opens. Empty members fall back to going on without
/// a user and to the "not available yet" boxes.
struct ProgramHooks {
    Startup::Login login;
    ShellCommands commands;
};
/// The hooks for a session over the program's services (both must outlive
/// them). Also makes the services' clock and prompts the session's.
ProgramHooks programHooks(Session& session, const PlatformServices& platform);

/// The program. Its only argument, once the toolkit has taken its own, is the
/// settings file. Returns the process exit code.
int runProgram(int& argc, char** argv);

/// Starts up offscreen with the settings file of argv[2] (".\MAIN.INI" when
/// absent), builds the main window at `width` x `height`, writes it as PNG to
/// argv[1] and ends. Errors are printed instead of shown. Returns 0 when the
/// picture was written.
int runScreenshot(int& argc, char** argv, int width = 1024, int height = 768);

} // namespace bp
