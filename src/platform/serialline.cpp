/*
 * Turns Windows-style port text into line settings and device paths. parseLineSettings() strips an
 * optional "COMn:" head and splits the rest at commas into at most four trimmed fields. It checks
 * each field in turn, leaving the defaults for empty or missing ones. resolvePortPath() maps
 * "COMn" to a matching file or link in a directory, or else to a ttyS device.
 */
#include "platform/serialline.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

namespace bp {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Accepts only a complete, non-negative decimal. "12x", "-3", an empty text or a value too large
// for int give nothing.
std::optional<int> wholeNumber(std::string_view s) {
    int n = 0;
    if (s.empty())
        return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size() || n < 0)
        return std::nullopt;
    return n;
}

bool startsWithComNoCase(std::string_view s) {
    return s.size() >= 3 && std::toupper(static_cast<unsigned char>(s[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(s[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(s[2])) == 'M';
}

// The abbreviations of the old mode command: the first two digits of a rate.
int expandBaud(int b) {
    switch (b) {
    case 11:
        return 110;
    case 15:
        return 150;
    case 30:
        return 300;
    case 60:
        return 600;
    case 12:
        return 1200;
    case 24:
        return 2400;
    case 48:
        return 4800;
    case 96:
        return 9600;
    case 19:
        return 19200;
    default:
        return b;
    }
}

} // namespace

std::optional<LineSettings> parseLineSettings(std::string_view description) {
    std::string_view s = trimmed(description);
    if (startsWithComNoCase(s)) {
        const auto colon = s.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        // The port number in the head must be a whole number but is otherwise ignored, so
        // "COM:9600" fails here.
        if (!wholeNumber(trimmed(s.substr(3, colon - 3))))
            return std::nullopt;
        s = s.substr(colon + 1);
    }
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = s.find(',');
        // A text without commas yields one field. "9600,,7" yields three, and the empty middle
        // field keeps parity N.
        fields.push_back(trimmed(s.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        s = s.substr(comma + 1);
    }
    if (fields.size() > 4)
        return std::nullopt;

    LineSettings ls;
    const auto baud = wholeNumber(fields[0]);
    if (!baud || *baud == 0)
        return std::nullopt;
    ls.baud = expandBaud(*baud);
    // Zero was rejected before expansion; this floor then rejects rates such as 45, while "11" has
    // already become 110.
    if (ls.baud < 50)
        return std::nullopt;
    if (fields.size() > 1 && !fields[1].empty()) {
        if (fields[1].size() != 1)
            return std::nullopt;
        const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[1][0])));
        if (std::string_view("NEOMS").find(p) == std::string_view::npos)
            return std::nullopt;
        ls.parity = p;
    }
    if (fields.size() > 2 && !fields[2].empty()) {
        const auto bits = wholeNumber(fields[2]);
        if (!bits || *bits < 5 || *bits > 8)
            return std::nullopt;
        ls.dataBits = *bits;
    }
    if (fields.size() > 3 && !fields[3].empty()) {
        if (fields[3] == "1")
            ls.stopBits = 1;
        else if (fields[3] == "2")
            ls.stopBits = 2;
        else if (fields[3] == "1.5")
            ls.stopBits = 3;
        else
            return std::nullopt;
    }
    // For example, "com1: 96,e,7" gives 9600 baud, parity E, 7 data bits and the default 1 stop
    // bit.
    return ls;
}

std::string resolvePortPath(std::string_view portName, const std::string& dir) {
    if (!startsWithComNoCase(portName))
        return {};
    const auto n = wholeNumber(portName.substr(3));
    if (!n || *n < 1)
        return {};
    namespace fs = std::filesystem;
    const fs::path base = dir.empty() ? fs::path(".") : fs::path(dir);
    const std::string wanted = "COM" + std::to_string(*n);
    std::error_code ec;
    // The exact uppercase name is tried first, and is_symlink lets a link count even when its
    // target is missing.
    if (fs::is_symlink(base / wanted, ec) || fs::exists(base / wanted, ec))
        return (base / wanted).string();
    // Names are matched without regard to case.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (name == wanted)
            return it->path().string();
    }
    // For example, "com3" with no matching entry gives /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(*n - 1);
}

} // namespace bp
