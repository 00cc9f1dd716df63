/*
 * Enciphers and deciphers the stored password by rotating each printable ASCII byte with a shift
 * that depends on its position and on the previous byte. Also normalizes typed passwords to the
 * stored width. Both directions walk the bytes from left to right and feed the plain byte into the
 * next shift, so deciphering must chain on each byte it has just restored.
 */
#include "users/password.h"

#include <array>
#include <cstdint>

namespace bp {
namespace {

// Printable ASCII without the blank: '!' .. '~'.
constexpr int kFirst = 0x21;
constexpr int kSpan = 0x7E - 0x21 + 1;
constexpr std::array<int, 6> kKey = {37, 11, 59, 23, 71, 5};

bool rotates(unsigned char b) {
    return b >= kFirst && b < kFirst + kSpan;
}

// Each printable byte is rotated within the printable range by a key that
// depends on its position and on the plain byte before it.
int shiftAt(std::size_t i, unsigned char prevPlain) {
    return static_cast<int>((kKey[i % kKey.size()] + prevPlain) % kSpan);
}

} // namespace

std::string encipherPassword(std::string_view plain) {
    std::string out(plain);
    unsigned char prev = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto b = static_cast<unsigned char>(plain[i]);
        if (rotates(b))
            out[i] = static_cast<char>(kFirst + (b - kFirst + shiftAt(i, prev)) % kSpan);
        // The plain byte chains into the next shift even when it was not rotated, as with a blank
        // or a Thai byte.
        prev = b;
    }
    return out;
}

std::string decipherPassword(std::string_view stored) {
    std::string out(stored);
    unsigned char prev = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto b = static_cast<unsigned char>(stored[i]);
        if (rotates(b))
            out[i] = static_cast<char>(kFirst + (b - kFirst + kSpan - shiftAt(i, prev)) % kSpan);
        // Chaining on the restored byte, not the stored one, mirrors encipherPassword; chaining on
        // b would garble every byte after the first rotated one.
        prev = static_cast<unsigned char>(out[i]);
    }
    return out;
}

std::string normalizePassword(std::string_view typed) {
    // Longer input is cut to six characters before upper-casing, and shorter input is padded with
    // blanks, so "ab" becomes "AB" followed by four blanks.
    std::string s(typed.substr(0, kPasswordWidth));
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    s.resize(kPasswordWidth, ' ');
    return s;
}

bool passwordIsSet(std::string_view stored) {
    return stored.find_first_not_of(' ') != std::string_view::npos;
}

} // namespace bp
