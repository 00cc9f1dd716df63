#include "startup.h"

#include "data/inifile.h"
#include "data/paths.h"
#include "data/session.h"
#include "data/settings.h"

#include <sys/resource.h>

#include <cmath>

namespace bp {

std::string settingsFilePath(std::string_view argument) {
    const std::string given = argument.empty() ? std::string(".\\MAIN.INI") : std::string(argument);
    std::string path = IniFile::withIniExtension(realPath({}, given));
    if (path.starts_with("./"))
        path.erase(0, 2);
    const std::string existing = findExisting(path);
    return existing.empty() ? path : existing;
}

ScreenFontSpec screenFontSpec(const Settings& s) {
    ScreenFontSpec f;
    f.face = s.CFONT0;
    f.width = static_cast<int>(std::trunc(Settings::number(s.CWIDTH0)));
    f.height = static_cast<int>(std::trunc(Settings::number(s.CHEIGHT0)));
    return f;
}

bool ensureFileHandles(int wanted) {
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return false;
    const rlim_t want = static_cast<rlim_t>(wanted);
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
        rl.rlim_cur = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= want ? want : rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
        ::getrlimit(RLIMIT_NOFILE, &rl);
    }
    return rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= want;
}

bool Startup::run(std::string_view argument) {
    // 1. The settings file.
    const std::string path = settingsFilePath(argument);
    // 2. Dates are "dd/mm/yyyy" with two-digit years in 1970..2069 throughout
    //    the engine and the expression language; nothing to switch here.
    // 3. File handles; the help file needs no registration here.
    ensureFileHandles(100);
    // 4.-6. Settings with their defaults, conversions and SAVEINI.
    settings_.load(path);
    // 7. No table open, no user.
    session_.workspace().closeAll();
    session_.CUSER.clear();
    session_.CTRUSTEE.clear();
    // 8. CCOLOR is computed by load(); the screen font.
    font_ = screenFontSpec(settings_);
    // 9. The login.
    return !login_ || login_(session_);
}

} // namespace bp
