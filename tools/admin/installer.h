#pragma once
// Creating a new installation: the settings file, every stored table empty
// with its index, row 1 of consec, the first user, the layout files, and
// optionally a demonstration data set.

#include <string>
#include <vector>

namespace bp {

struct InstallOptions {
    std::string dir;           // installation folder (created when missing)
    bool demo = false;         // also fill in the demonstration data set
    bool force = false;        // replace the files of an existing installation
    std::string adminPassword; // empty: a random one is made
};

struct InstallResult {
    bool ok = false;
    std::string message;       // what went wrong, or a short summary
    std::string adminPassword; // as stored (upper case), to be shown once
    std::string settingsFile;  // path of MAIN.INI
};

/// One user of the demonstration set (README lists them).
struct DemoUser {
    const char* code;
    const char* name; // UTF-8
    const char* password;
    const char* rights; // positions 1..14
};
const std::vector<DemoUser>& demoUsers();

/// Directory settings of a new installation, in the settings' spelling.
inline constexpr const char* kTableDir = ".\\DATA\\";
inline constexpr const char* kExeDir = ".\\DATA\\";
inline constexpr const char* kBackupDir = ".\\BACKUP\\";
inline constexpr const char* kWorkDir = ".\\WORK\\";

/// Creates the installation. The program is then started in that folder
/// ("blendplant MAIN.INI"), since the directory settings are relative to it.
InstallResult createInstallation(const InstallOptions& options);

} // namespace bp
