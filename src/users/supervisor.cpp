/*
 * Builds a six-digit code from the given moment's hour, minute and day of month, and checks a
 * typed entry against it.
 */
#include "users/supervisor.h"

#include <cstdio>

namespace bp {

std::string supervisorCode(const QDateTime& now) {
    // For 09:05 on the 3rd the code is "090503".
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", now.time().hour(), now.time().minute(),
                  now.date().day());
    return buf;
}

bool supervisorCodeAccepted(std::string_view typed, const QDateTime& now) {
    const auto first = typed.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    // Keeps the span from the first to the last blank-free character, so " 090503 " matches; an
    // all-blank entry was refused above.
    typed = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    return typed == supervisorCode(now);
}

} // namespace bp
