#pragma once
// Directory settings keep their Windows spelling (".\", ".\WORK\", "DATA\");
// these helpers turn them into real paths where a file is opened.

#include <string>
#include <string_view>

namespace bp {

/// A directory setting joined with a file name, as a path on this machine.
/// Either separator is accepted and becomes "/"; a leading ".\" means the
/// current directory; a directory without a trailing separator gets one, so
/// "DATA" and "DATA\" name the same place. An empty directory is the current
/// one. Drive letters are kept as they are.
std::string realPath(std::string_view dirSetting, std::string_view fileName = {});

/// The existing file that matches `path` without regard to case (the exact
/// spelling first); empty when there is none.
std::string findExisting(const std::string& path);
inline bool existsNoCase(const std::string& path) {
    return !findExisting(path).empty();
}

} // namespace bp
