#pragma once
// The program's start-up sequence up to the main window, without widgets.

#include <functional>
#include <string>
#include <string_view>

namespace bp {

class Session;
struct Settings;

/// The settings file named by the program's only argument (".\MAIN.INI" when
/// there is none) as a path on this machine: either separator accepted,
/// ".ini" appended to a name without a dot, and an existing file of that name
/// found without regard to case.
std::string settingsFilePath(std::string_view argument);

/// The screen font OFONT0 as the settings give it: face, width and height in
/// the Windows sense (negative height: character height).
struct ScreenFontSpec {
    std::string face; // code page 874 bytes
    int width = 0;
    int height = -25;
};
ScreenFontSpec screenFontSpec(const Settings& settings);

/// Runs the steps before the main window: settings path, date conventions,
/// file handles, settings load, close all tables, no user yet, screen colour
/// and font. The error handler must already be installed.
class Startup final {
public:
    /// Step 9: the login. True lets the program go on to the main window. An
    /// empty hook goes on without a user.
    using Login = std::function<bool(Session&)>;

    Startup(Settings& settings, Session& session) : settings_(settings), session_(session) {}

    void setLogin(Login login) { login_ = std::move(login); }

    /// `argument` is the first command-line argument, empty when none. True
    /// when the main window should be built; false when the login was
    /// cancelled (the program then ends quietly).
    bool run(std::string_view argument);

    const ScreenFontSpec& screenFont() const { return font_; }

private:
    Settings& settings_;
    Session& session_;
    Login login_;
    ScreenFontSpec font_;
};

/// Raises the limit of open files to at least `wanted` where the system
/// allows it. False when it stays below.
bool ensureFileHandles(int wanted);

} // namespace bp
