/*
 * Supplies the entry helpers of the editor dialogs. An EntryGuard, owned by its line entry and
 * found again through a dynamic property, runs a check when the user moves the focus to another
 * field of the same window. When the check fails, it pulls the focus back. entryAcceptable runs
 * the same check on demand, and releaseEntryGuards switches the guards off. The remaining helpers
 * shape entries and convert between entry text, numbers and code page 874 bytes.
 */
#include "masterdata/screens/entryguard.h"

#include "masterdata/formulacalc.h"
#include "platform/cp874.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace bp {

namespace {

const char* const kGuardProperty = "bpEntryGuard";

class EntryGuard final : public QObject {
public:
    EntryGuard(QLineEdit* entry, std::function<bool()> check)
        : QObject(entry), entry_(entry), check_(std::move(check)) {
        entry->installEventFilter(this);
    }
    bool run() { return released_ || !check_ || check_(); }
    void release() { released_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // busy_ stops a nested run while the check itself, for example by showing a message, moves
        // the focus.
        if (watched != entry_ || event->type() != QEvent::FocusOut || busy_ || released_)
            return false;
        // A closed window's fields are not being left by the user.
        if (!entry_->window()->isVisible())
            return false;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or another window taking the focus is not leaving the field.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // Focus going to a widget in another window is not leaving the field either.
        QWidget* next = entry_->window()->focusWidget();
        if (next && next->window() != entry_->window())
            return false;
        busy_ = true;
        const bool ok = run();
        busy_ = false;
        if (!ok) {
            QPointer<QLineEdit> e = entry_;
            // The focus is restored only after the current focus change has finished. The QPointer
            // skips this if the entry was deleted in the meantime.
            QTimer::singleShot(0, e, [e] {
                if (e)
                    e->setFocus(Qt::OtherFocusReason);
            });
        }
        // The event is never consumed, so the focus always moves first.
        return false;
    }

private:
    QLineEdit* entry_;
    std::function<bool()> check_;
    bool busy_ = false;
    bool released_ = false;
};

} // namespace

void guardEntry(QLineEdit* entry, std::function<bool()> check) {
    auto* guard = new EntryGuard(entry, std::move(check));
    // Stored as a property so entryAcceptable and releaseEntryGuards can find the guard from the
    // entry alone.
    entry->setProperty(kGuardProperty, QVariant::fromValue(static_cast<QObject*>(guard)));
}

bool entryAcceptable(QWidget* entry) {
    if (!entry)
        return true;
    auto* guard = dynamic_cast<EntryGuard*>(entry->property(kGuardProperty).value<QObject*>());
    // Entries without a guard are always acceptable.
    return !guard || guard->run();
}

void releaseEntryGuards(QWidget* dialog) {
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) {
        auto* guard = dynamic_cast<EntryGuard*>(e->property(kGuardProperty).value<QObject*>());
        if (guard)
            guard->release();
    }
}

void makeUpperCase(QLineEdit* entry, int maxLength) {
    if (maxLength > 0)
        entry->setMaxLength(maxLength);
    // Only user edits are upper-cased. The cursor is put back because setText moves it to the end.
    QObject::connect(entry, &QLineEdit::textEdited, entry, [entry](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = entry->cursorPosition();
            entry->setText(upper);
            entry->setCursorPosition(pos);
        }
    });
}

void makeNumeric(QLineEdit* entry, int digits, int decimals, bool allowMinus) {
    // For 6 digits and 2 decimals the pattern is \d{0,6}(\.\d{0,2})? and the length limit is 10,
    // leaving room for the point and a minus sign.
    QString re = (allowMinus ? u"-?"_s : QString()) + u"\\d{0,%1}"_s.arg(digits);
    if (decimals > 0)
        re += u"(\\.\\d{0,%1})?"_s.arg(decimals);
    entry->setValidator(new QRegularExpressionValidator(QRegularExpression(re), entry));
    entry->setAlignment(Qt::AlignRight);
    entry->setMaxLength(digits + decimals + 2);
}

QString numberText(double v, int decimals) {
    const double r = roundHalfAway(v, decimals);
    // A zero result, negative zero included, is printed without a sign.
    return QString::number(r == 0.0 ? 0.0 : r, 'f', decimals);
}

double entryNumber(const QLineEdit* entry) {
    // Empty or unparsable text reads 0.
    return entry->text().trimmed().toDouble();
}

QString entryText(const std::string& bytes) {
    return fromCp874(bytes);
}

std::string entryBytes(const QLineEdit* entry) {
    return toCp874(entry->text());
}

} // namespace bp
