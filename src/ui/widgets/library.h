#pragma once
// The picture folder, ".\library\" in the settings' spelling.

#include <QString>

#include <string_view>

namespace bp {

/// The library folder: "library" in the current directory (matched without
/// regard to case) when it exists, else the one next to the executable or the
/// one of the source tree, so that the program also runs from a build tree.
/// Empty when none exists.
QString libraryDir();

/// Full path of a file of the library, matched without regard to case; the
/// name may carry the settings' prefix (".\library\Process.bmp",
/// ".\LIBRARY\MAIN.BMP") or be a bare file name. A file missing from the
/// first library folder is looked for in the fallbacks. Empty when not found.
QString libraryFile(QStringView name);

/// Looks name up in dir without regard to case; empty when absent.
QString findNoCase(const QString& dir, const QString& name);

} // namespace bp
