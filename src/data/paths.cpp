/*
 * Turns a directory setting in Windows spelling, joined with a file name, into one slash-separated
 * path, and finds existing files without regard to case.
 */
#include "data/paths.h"

#include "xbase/platform.h"

namespace bp {

std::string realPath(std::string_view dirSetting, std::string_view fileName) {
    std::string dir(dirSetting);
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    // ".\" and "./" prefixes name the current directory.
    while (dir.size() >= 2 && dir[0] == '.' && dir[1] == '/')
        dir.erase(0, 2);
    if (dir == ".")
        dir.clear();
    if (!dir.empty() && dir.back() != '/')
        dir.push_back('/');
    std::string name(fileName);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::string out = dir + name;
    if (out.empty())
        return ".";
    // Collapse doubled separators ("WORK\\x", "a//b"), keeping a leading "/".
    std::string clean;
    clean.reserve(out.size());
    for (const char c : out)
        if (!(c == '/' && !clean.empty() && clean.back() == '/'))
            clean.push_back(c);
    return clean;
}

std::string findExisting(const std::string& path) {
    return xbase::os::findFile(path);
}

} // namespace bp
