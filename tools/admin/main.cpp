// blendplant-admin: administration of installations.
//   blendplant-admin new DIR [--demo] [--force]

#include "installer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Prints the command syntax to standard error and returns 2, so a usage mistake gets a different
// exit status from a failed installation, which returns 1.
int usage() {
    std::fprintf(stderr, "usage: blendplant-admin new DIR [--demo] [--force]\n"
                         "  new DIR   create an empty installation in DIR\n"
                         "  --demo    also fill it with the demonstration data set\n"
                         "  --force   replace the files of an existing installation\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Only the "new" command exists, and with fewer than three arguments no DIR can have been
    // given.
    if (argc < 3 || std::strcmp(argv[1], "new") != 0)
        return usage();
    bp::InstallOptions options;
    // Flags may come before or after DIR. Any other argument starting with a dash, or a second
    // plain argument, ends in usage; for example "new a --demo b" fails because of b.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo")
            options.demo = true;
        else if (arg == "--force")
            options.force = true;
        else if (!arg.empty() && arg[0] == '-')
            return usage();
        else if (options.dir.empty())
            options.dir = arg;
        else
            return usage();
    }
    // Reached when only flags follow "new", for example "new --demo --force".
    if (options.dir.empty())
        return usage();

    const bp::InstallResult r = bp::createInstallation(options);
    if (!r.ok) {
        std::fprintf(stderr, "blendplant-admin: %s\n", r.message.c_str());
        return 1;
    }
    std::printf("%s\n", r.message.c_str());
    std::printf("settings file: %s\n", r.settingsFile.c_str());
    // The password is taken from the result, not the options, because an empty option makes
    // createInstallation generate one.
    std::printf("user ADMIN, password %s (shown only now; write it down)\n",
                r.adminPassword.c_str());
    if (options.demo)
        std::printf("demonstration data added; demonstration users are listed in README.md\n");
    std::printf("start the program in that folder: cd %s && blendplant MAIN.INI\n",
                options.dir.c_str());
    return 0;
}
