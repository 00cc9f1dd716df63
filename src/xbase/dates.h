#pragma once
// Calendar helpers: Julian day numbers <-> y/m/d, DTOS text, "dd/mm/yyyy" text.

#include "value.h"

#include <string>
#include <string_view>

namespace xbase {

struct Ymd {
    int year = 0, month = 0, day = 0;
};

/// Julian day number of a Gregorian date; 0 when the date is not valid.
DayNumber toDayNumber(int year, int month, int day);
/// Calendar date of a day number; all zero for the empty date.
Ymd fromDayNumber(DayNumber d);

/// "YYYYMMDD", or eight blanks for the empty date.
std::string dtos(DayNumber d);
/// Reads "YYYYMMDD"; blanks or a bad date give the empty date.
DayNumber stod(std::string_view s);
/// "dd/mm/yyyy", or "  /  /    " for the empty date.
std::string dtoc(DayNumber d);
/// Reads "dd/mm/yyyy" or "dd/mm/yy" (two-digit years fall in 1970..2069).
DayNumber ctod(std::string_view s);
/// 1 = Sunday ... 7 = Saturday; 0 for the empty date.
int dow(DayNumber d);

} // namespace xbase
