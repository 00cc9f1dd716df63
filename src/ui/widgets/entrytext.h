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
};

/// Printable text only: a TAB or a line break (CR, LF, CR LF, NEL, the line
/// and paragraph separators) becomes one blank, any other control character
/// is taken out.
EntryText cleanEntryText(QStringView text, int cursor);

} // namespace bp
