#pragma once
// Entry helpers every screen shares: fields that refuse to be
// left while their check fails, upper-case code entries, numeric patterns.

#include <QLineEdit>
#include <QString>

#include <functional>
#include <string>

namespace bp {

/// Runs check when the focus leaves the entry for another control of the
/// same window; when it fails the focus goes back to the entry, once: while
/// it does, no other guarded entry of the window checks, so two refusing
/// entries never take the focus from each other. Also used by the dialogs to
/// check the focused entry before Save closes them.
void guardEntry(QLineEdit* entry, std::function<bool()> check);

/// Runs the guard of the entry (true when it has none).
bool entryAcceptable(QWidget* entry);

/// True while an entry of the window whose check has just failed is taking
/// the focus back: an action such as Save then does nothing, the check having
/// already refused.
bool entryCheckPending(const QWidget* window);

/// What Save asks before it closes a dialog: false while a refused entry
/// takes the focus back, otherwise the guard of the focused entry.
bool focusedEntryAcceptable(QWidget* window);

/// Stops every guard under the widget; a dialog calls it when it is being
/// destroyed, since its checks refer to it.
void releaseEntryGuards(QWidget* dialog);

/// A one-line text entry of at most maxLength bytes (0: no limit). It takes
/// printable text only: a TAB or a line break becomes a blank, other control
/// characters are dropped, whether typed, pasted or set. A character code
/// page 874 cannot hold is refused with a short beep (inputRejected) and the
/// rest of the edit is kept, so what is shown is what is stored.
void makeTextEntry(QLineEdit* entry, int maxLength);

/// A code entry: a text entry that turns what it takes into upper case,
/// wide enough for the widest code of `shown` characters (maxLength when 0)
/// in its font.
void makeUpperCase(QLineEdit* entry, int maxLength, int shown = 0);

/// An entry for a picture such as "999999.99" or "999.9": digits before the
/// point (a leading minus, when allowed, takes one of them) and decimals after
/// it. A typed or pasted value the picture cannot hold is refused as a whole
/// with a beep, never cut. The entry is wide enough for the widest value of
/// the picture in its font.
void makeNumeric(QLineEdit* entry, int digits, int decimals, bool allowMinus = true);

/// An entry with a fixed-format mask such as "99-99-99": a key the mask
/// refuses beeps; the entry is wide enough for the mask filled with digits.
void makeMaskedEntry(QLineEdit* entry, const QString& mask);

/// Every entry made by these helpers looks read-only while it is (the
/// toolkit's background of a field that takes no input) and beeps at a key
/// typed into it then.

/// Width of the entry when it shows text whole, in its font and style.
int entryWidthFor(const QLineEdit* entry, const QString& text);

QString numberText(double v, int decimals);
double entryNumber(const QLineEdit* entry);

/// Stored bytes <-> entry text.
QString entryText(const std::string& bytes);
std::string entryBytes(const QLineEdit* entry);

} // namespace bp
