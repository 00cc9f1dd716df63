#pragma once
// Number and value formatting of the dBASE family, shared by the expression
// language (STR, TRANSFORM, VAL, ROUND), the table engine (numeric fields) and
// the value functions.
//
// Rounding is always half away from zero, done on the shortest decimal form of
// the double, so that 2.675 rounds to 2.68 as a person reading it expects.

#include "value.h"

#include <string>
#include <string_view>

namespace xbase {

/// Decimals used for a quotient and for numbers whose decimals are unknown
/// (the family's SET DECIMALS default).
inline constexpr int kDefaultDecimals = 2;

/// Rounds half away from zero to `decimals` places; a negative count rounds to
/// tens, hundreds ... Non-finite values are returned unchanged.
double roundHalfAway(double v, int decimals);

/// Right-justified text of v in `width` bytes with `decimals` places (STR with
/// three arguments). When it does not fit, `width` asterisks. A value that
/// rounds to zero has no minus sign. Width below 1 gives an empty text.
std::string strNumber(double v, int width = 10, int decimals = 0);

/// Like strNumber but padded on the left with zeros (STRZERO); a minus sign
/// goes in front of the zeros.
std::string strZero(double v, int width = 10, int decimals = 0);

/// The width and decimals STR with one argument uses for a number: the ones it
/// carries (a field's width, RECNO's 7 ...); otherwise 10 integer digits plus
/// the point and decimals. Unknown decimals count as 0 for whole numbers and
/// kDefaultDecimals otherwise.
int defaultDecimals(const Value& n);
int defaultWidth(const Value& n);

/// STR with one argument.
std::string strDefault(const Value& n);

/// Lenient VAL: leading blanks, an optional sign, digits and one decimal point;
/// reading stops at the first other byte. Nothing readable gives 0.
double valText(std::string_view s);

/// VAL as a number carrying the decimals as written (width left to STR).
Value valValue(std::string_view s);

/// TRANSFORM: formats a value with a picture of optional functions ("@!",
/// "@Z", "@R", "@B", "@(", "@C", "@X", "@E", combined as "@Z!" and followed by
/// a blank and a template) and a template ("999,999.99", "99/99/9999",
/// "!!!!", "XXX"). Numbers that do not fit show asterisks in the digit
/// positions. Dates show as "dd/mm/yyyy", logicals as "T"/"F" ("Y"/"N" with a
/// "Y" template).
std::string transform(const Value& v, std::string_view picture);

/// Lower case of ASCII letters only; other bytes (Thai) unchanged (upper
/// case: text.h).
std::string lowerAscii(std::string_view s);

/// How a tool prints a value: text as its bytes, numbers as STR would, dates
/// as DTOS, logicals as ".T."/".F.", nil as "NIL".
std::string displayText(const Value& v);

} // namespace xbase
