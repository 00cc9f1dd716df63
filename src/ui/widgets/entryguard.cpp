#include "ui/widgets/entryguard.h"

#include "data/cp874.h"
#include "ui/widgets/entrytext.h"
#include "xbase/format.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace bp {

namespace {

const char* const kGuardProperty = "bpEntryGuard";

// The entry whose check has just failed and that is taking the focus back.
QPointer<QLineEdit>& reclaiming() {
    static QPointer<QLineEdit> entry;
    return entry;
}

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
        if (watched != entry_ || event->type() != QEvent::FocusOut || busy_ || released_)
            return false;
        // A closed window's fields are not being left by the user.
        if (!entry_->window()->isVisible())
            return false;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or another window taking the focus is not leaving the field.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        QWidget* next = entry_->window()->focusWidget();
        if (next && next->window() != entry_->window())
            return false;
        // While a refused entry of this window takes the focus back, no other
        // entry checks on the way: two refusing entries would otherwise take
        // the focus from each other without end.
        const QLineEdit* holder = reclaiming();
        if (holder && holder != entry_ && holder->window() == entry_->window())
            return false;
        busy_ = true;
        const bool ok = run();
        busy_ = false;
        if (!ok) {
            reclaiming() = entry_;
            QPointer<QLineEdit> e = entry_;
            QTimer::singleShot(0, e, [e] {
                if (e && reclaiming() == e) {
                    // The entry left on the way back checks nothing.
                    e->setFocus(Qt::OtherFocusReason);
                    reclaiming() = nullptr;
                }
            });
        }
        return false;
    }

private:
    QLineEdit* entry_;
    std::function<bool()> check_;
    bool busy_ = false;
    bool released_ = false;
};

// A refused key, paste or character sounds the toolkit's short beep.
void beepOnRefusal(QLineEdit* entry) {
    const char* const connected = "bpBeepsOnRefusal";
    if (entry->property(connected).toBool())
        return;
    entry->setProperty(connected, true);
    QObject::connect(entry, &QLineEdit::inputRejected, entry, [] { QApplication::beep(); });
}

// Applies the entry rules to every edit, typed, pasted or set.
class EntryValidator final : public QValidator {
public:
    EntryValidator(QLineEdit* entry, bool upper) : QValidator(entry), entry_(entry), upper_(upper) {
        beepOnRefusal(entry);
    }

    State validate(QString& input, int& pos) const override {
        EntryText t = cleanEntryText(input, pos);
        if (t.refused)
            emit entry_->inputRejected();
        if (upper_)
            t.text = t.text.toUpper();
        input = t.text;
        pos = std::min(t.cursor, static_cast<int>(input.size()));
        return Acceptable;
    }

private:
    QLineEdit* entry_;
    bool upper_;
};

} // namespace

void guardEntry(QLineEdit* entry, std::function<bool()> check) {
    auto* guard = new EntryGuard(entry, std::move(check));
    entry->setProperty(kGuardProperty, QVariant::fromValue(static_cast<QObject*>(guard)));
}

bool entryAcceptable(QWidget* entry) {
    if (!entry)
        return true;
    auto* guard = dynamic_cast<EntryGuard*>(entry->property(kGuardProperty).value<QObject*>());
    return !guard || guard->run();
}

bool entryCheckPending(const QWidget* window) {
    const QLineEdit* e = reclaiming();
    return e && e->window() == window;
}

bool focusedEntryAcceptable(QWidget* window) {
    return !entryCheckPending(window) && entryAcceptable(window->focusWidget());
}

void releaseEntryGuards(QWidget* dialog) {
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) {
        auto* guard = dynamic_cast<EntryGuard*>(e->property(kGuardProperty).value<QObject*>());
        if (guard)
            guard->release();
    }
}

void makeTextEntry(QLineEdit* entry, int maxLength) {
    if (maxLength > 0)
        entry->setMaxLength(maxLength);
    entry->setValidator(new EntryValidator(entry, false));
}

void makeUpperCase(QLineEdit* entry, int maxLength) {
    if (maxLength > 0)
        entry->setMaxLength(maxLength);
    entry->setValidator(new EntryValidator(entry, true));
}

void makeNumeric(QLineEdit* entry, int digits, int decimals, bool allowMinus) {
    QString re = (allowMinus ? u"-?"_s : QString()) + u"\\d{0,%1}"_s.arg(digits);
    if (decimals > 0)
        re += u"(\\.\\d{0,%1})?"_s.arg(decimals);
    entry->setValidator(new QRegularExpressionValidator(QRegularExpression(re), entry));
    beepOnRefusal(entry);
    entry->setAlignment(Qt::AlignRight);
    entry->setMaxLength(digits + decimals + 2);
}

QString numberText(double v, int decimals) {
    const double r = xbase::roundHalfAway(v, decimals);
    return QString::number(r == 0.0 ? 0.0 : r, 'f', decimals);
}

double entryNumber(const QLineEdit* entry) {
    return entry->text().trimmed().toDouble();
}

QString entryText(const std::string& bytes) {
    return fromCp874(bytes);
}

std::string entryBytes(const QLineEdit* entry) {
    return toCp874(entry->text());
}

} // namespace bp
