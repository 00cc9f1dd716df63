#pragma once
// Small helpers on stored text (code page 874 bytes): only the ASCII letters
// change case or compare without it; every other byte, Thai included, stays
// as it is. Blanks are spaces, as the tables pad with them.

#include <string>
#include <string_view>

namespace xbase {

inline char upperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = upperChar(c);
    return out;
}

/// Equal apart from the case of ASCII letters (names of fields, aliases, keys).
inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i]))
            return false;
    return true;
}

/// Without trailing / leading / both kinds of blanks.
inline std::string trimRight(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}
inline std::string trimLeft(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}
inline std::string trim(std::string_view s) {
    return trimLeft(trimRight(s));
}

/// The last part of a path, after the last '/' or '\'.
inline std::string baseName(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace xbase
