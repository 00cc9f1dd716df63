#include "ui/widgets/entryguard.h"

#include "platform/cp874.h"
#include "ui/widgets/entrytext.h"
#include "xbase/format.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <optional>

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

// What every entry made by the helpers shares: a refused key, paste or
// character sounds the toolkit's short beep, and a read-only entry looks
// read-only (the background the toolkit gives fields that take no input) and
// beeps at a typed key instead of ignoring it silently.
class EntryLook final : public QObject {
public:
    explicit EntryLook(QLineEdit* entry) : QObject(entry), entry_(entry) {
        entry->installEventFilter(this);
        QObject::connect(entry, &QLineEdit::inputRejected, entry, [] { QApplication::beep(); });
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != entry_)
            return false;
        if (event->type() == QEvent::ReadOnlyChange) {
            apply();
        } else if (event->type() == QEvent::KeyPress && entry_->isReadOnly()) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty() && text.at(0).isPrint())
                emit entry_->inputRejected();
        }
        return false;
    }

private:
    void apply() {
        QPalette p = entry_->palette();
        if (entry_->isReadOnly()) {
            if (!editable_)
                editable_ = p.brush(QPalette::Active, QPalette::Base);
            p.setBrush(QPalette::Base,
                       QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Base));
        } else if (editable_) {
            p.setBrush(QPalette::Base, *editable_);
        } else {
            return;
        }
        entry_->setPalette(p);
    }

    QLineEdit* entry_;
    std::optional<QBrush> editable_;
};

void prepareEntry(QLineEdit* entry) {
    const char* const prepared = "bpEntryLook";
    if (entry->property(prepared).toBool())
        return;
    entry->setProperty(prepared, true);
    new EntryLook(entry);
}

// Applies the entry rules to every edit, typed, pasted or set. A number the
// picture cannot hold is refused as a whole (the entry undoes the edit and
// beeps), never cut.
class EntryValidator final : public QValidator {
public:
    EntryValidator(QLineEdit* entry, bool upper, std::optional<NumberPicture> picture = {})
        : QValidator(entry), entry_(entry), upper_(upper), picture_(picture) {
        prepareEntry(entry);
    }

    State validate(QString& input, int& pos) const override {
        EntryText t = cleanEntryText(input, pos);
        if (picture_ && !picture_->holds(t.text))
            return Invalid;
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
    std::optional<NumberPicture> picture_;
};

// Keeps an entry wide enough for the widest value it can hold in its font,
// following font and style changes.
class EntrySizer final : public QObject {
public:
    EntrySizer(QLineEdit* entry, std::function<QString(const QFontMetrics&)> widest)
        : QObject(entry), entry_(entry), widest_(std::move(widest)) {
        entry->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == entry_ &&
            (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            apply();
        return false;
    }

private:
    void apply() {
        const QFontMetrics fm(entry_->font());
        entry_->setMinimumWidth(entryWidthFor(entry_, widest_(fm)));
    }

    QLineEdit* entry_;
    std::function<QString(const QFontMetrics&)> widest_;
};

// The character of the set that is widest in the font.
QChar widestOf(const QFontMetrics& fm, QStringView chars) {
    QChar best = chars.isEmpty() ? QChar(u'W') : chars[0];
    for (const QChar c : chars)
        if (fm.horizontalAdvance(c) > fm.horizontalAdvance(best))
            best = c;
    return best;
}

const QString& digitChars() {
    static const QString s = u"0123456789"_s;
    return s;
}

// What a code holds: Latin capitals, digits, signs and Thai letters.
const QString& codeChars() {
    static const QString s = [] {
        QString c = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_/"_s;
        for (char16_t u = 0x0E01; u <= 0x0E2E; ++u)
            c += QChar(u);
        return c;
    }();
    return s;
}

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

int entryWidthFor(const QLineEdit* entry, const QString& text) {
    const QFontMetrics fm(entry->font());
    const QMargins tm = entry->textMargins();
    const QMargins cm = entry->contentsMargins();
    QStyle* style = entry->style();
    // The line edit keeps a 2-pixel margin on each side of its text and
    // needs room for the cursor after the last character.
    const int w = fm.horizontalAdvance(text) + 2 * 2 + tm.left() + tm.right() + cm.left() +
                  cm.right() + style->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, entry) + 1;
    QStyleOptionFrame opt;
    opt.initFrom(entry);
    opt.lineWidth =
        entry->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, entry) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return style->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, fm.height()), entry).width();
}

void makeTextEntry(QLineEdit* entry, int maxLength) {
    if (maxLength > 0)
        entry->setMaxLength(maxLength);
    entry->setValidator(new EntryValidator(entry, false));
}

void makeUpperCase(QLineEdit* entry, int maxLength, int shown) {
    if (maxLength > 0)
        entry->setMaxLength(maxLength);
    entry->setValidator(new EntryValidator(entry, true));
    if (shown <= 0)
        shown = maxLength;
    if (shown > 0)
        new EntrySizer(entry, [shown](const QFontMetrics& fm) {
            return QString(shown, widestOf(fm, codeChars()));
        });
}

void makeNumeric(QLineEdit* entry, int digits, int decimals, bool allowMinus) {
    const NumberPicture picture{digits, decimals, allowMinus};
    // No length limit of the toolkit's: it would cut a pasted number.
    entry->setMaxLength(32767);
    entry->setValidator(new EntryValidator(entry, false, picture));
    entry->setAlignment(Qt::AlignRight);
    new EntrySizer(entry, [picture](const QFontMetrics& fm) {
        const QChar d = widestOf(fm, digitChars());
        const QString neg = picture.widestNegative(d);
        const QString pos = picture.widest(d);
        return fm.horizontalAdvance(neg) > fm.horizontalAdvance(pos) ? neg : pos;
    });
}

void makeMaskedEntry(QLineEdit* entry, const QString& mask) {
    entry->setInputMask(mask);
    prepareEntry(entry);
    new EntrySizer(entry, [mask](const QFontMetrics& fm) {
        // The mask with each digit place shown as the widest digit.
        QString shown = mask.section(u';', 0, 0);
        const QChar d = widestOf(fm, digitChars());
        for (QChar& c : shown)
            if (c == u'9' || c == u'0' || c == u'D' || c == u'd' || c == u'#')
                c = d;
        return shown;
    });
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
