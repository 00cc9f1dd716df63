#pragma once
// The supervisor code that guards batch editing and the formula lock: six
// digits made from the clock at the moment of asking, so it is valid only
// within one minute.

#include <QDateTime>

#include <string>
#include <string_view>

namespace bp {

/// Hour (24-hour clock), minute and day of the month, two digits each.
std::string supervisorCode(const QDateTime& now);

/// True when the typed entry (blanks around it ignored) equals the code of
/// the given moment; callers pass the time the dialog was closed.
bool supervisorCodeAccepted(std::string_view typed, const QDateTime& now);

} // namespace bp
