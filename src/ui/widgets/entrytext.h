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

} // namespace bp
