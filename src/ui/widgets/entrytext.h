#pragma once
// What a one-line entry field takes from an edit (typing, pasting, dropping):
// the rules behind the entry helpers of entryguard.h, as plain functions on
// text so that they can be checked without a window.

#include <QString>
#include <QStringView>

namespace bp {

/// An edit's text after the rules, with the cursor moved along.
struct EntryText {
    QString text;
    int cursor = 0;
    /// A character that code page 874 cannot hold was taken out: the field
    /// refuses it with a beep rather than store it as "?".
    bool refused = false;
};

/// True when code page 874 holds the character (one UTF-16 unit; a surrogate
/// never is).
bool cp874Holds(QChar c);

/// Printable text that code page 874 holds: a TAB or a line break (CR, LF,
/// CR LF, NEL, the line and paragraph separators) becomes one blank, any other
/// control character is taken out, and so is any character the code page
/// cannot hold (refused).
EntryText cleanEntryText(QStringView text, int cursor);

/// A numeric picture such as "999999.99": digits before the point (a leading
/// minus takes one of them, as in the family's pictures) and decimals after it.
struct NumberPicture {
    int digits = 9;
    int decimals = 0;
    bool minus = true;

    /// True when the text, blanks around it ignored, is a number the picture
    /// holds or the beginning of one ("", "-", "12."): the entry takes it.
    bool holds(QStringView text) const;
    /// The widest texts the picture shows, written with the given digit: every
    /// position a digit, and with the minus in front when it is allowed.
    QString widest(QChar digit) const;
    QString widestNegative(QChar digit) const;
};

} // namespace bp
