/*
 * Provides the common base for modal dialogs: the screen font, an optional screen colour, guards
 * on accept and reject, placement on first show, and Enter-key handling. accept and reject go
 * through only when their hook is empty or returns true. On the first show, line edits left
 * without any filter get one for printable text, and the dialog is sized and centred within the
 * screen's available area by dialogPlacement.
 */
#include "ui/widgets/dialogbase.h"

#include "platform/cp874.h"
#include "ui/widgets/entryguard.h"
#include "ui/widgets/screenstyle.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>

namespace bp {

// The byte title is converted with fromCp874, then the QString constructor does the rest.
DialogBase::DialogBase(std::string_view title, QWidget* parent)
    : DialogBase(fromCp874(title), parent) {}

DialogBase::DialogBase(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setFont(screenStyle().font);
    setModal(true);
    // This removes the title bar's context help button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void DialogBase::useScreenColour() {
    QPalette p = palette();
    p.setColor(QPalette::Window, screenStyle().background);
    setPalette(p);
    setAutoFillBackground(true);
}

bool DialogBase::validate() {
    // With no validator set, every accept passes.
    return !validator_ || validator_();
}

bool DialogBase::canCancel() {
    return !cancelGuard_ || cancelGuard_();
}

void DialogBase::accept() {
    // A failing validator leaves the dialog open with no other effect.
    if (validate())
        QDialog::accept();
}

void DialogBase::reject() {
    if (canCancel())
        QDialog::reject();
}

void DialogBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // centred_ limits this to the first show, so a dialog hidden and shown again keeps its
    // position and entries.
    if (!centred_) {
        centred_ = true;
        // An entry made without the helpers still takes printable text only.
        for (QLineEdit* entry : findChildren<QLineEdit*>()) {
            const QObject* owner = entry->parent();
            // Entries that already have a validator or mask are left alone, as are the line edits
            // inside spin boxes and combo boxes, whose owners control their text.
            if (!entry->validator() && entry->inputMask().isEmpty() &&
                !qobject_cast<const QAbstractSpinBox*>(owner) &&
                !qobject_cast<const QComboBox*>(owner))
                makeTextEntry(entry, 0);
        }
        place();
    }
}

QRect dialogPlacement(QSize wanted, QSize minimum, int titleWidth, QMargins frame,
                      const QRect& available) {
    const int frameW = frame.left() + frame.right();
    const int frameH = frame.top() + frame.bottom();
    // Worked case: wanted 300x200, titleWidth 420, available 1024x728 and frame (4,30,4,4) give w
    // 420 and h 200, then an outer 428x234 centred on the area.
    int w = std::max(wanted.width(), titleWidth);
    int h = wanted.height();
    // Each side is capped at the available size minus the frame, but the minimum wins even if it
    // then exceeds the screen.
    w = std::max(std::min(w, available.width() - frameW), minimum.width());
    h = std::max(std::min(h, available.height() - frameH), minimum.height());
    QRect outer(0, 0, w + frameW, h + frameH);
    outer.moveCenter(available.center());
    // Right and bottom are pulled in first and left and top last, so a dialog larger than the area
    // is pinned to its top-left corner.
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    // Returns the client rectangle, offset inside the outer frame by the frame margins.
    return QRect(outer.left() + frame.left(), outer.top() + frame.top(), w, h);
}

void DialogBase::place() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager draws the title in its own font, with an icon and
    // up to three buttons beside it; before the window is framed, its frame
    // is estimated from the title bar's height.
    const QFontMetrics titleFm(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // The title bar height is the larger of the style's metric and the title font's height plus
    // 10.
    const int bar = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this),
                             titleFm.height() + 10);
    // The title width is the text plus four bar widths for the icon and up to three buttons, plus
    // 16.
    const int titleWidth = titleFm.horizontalAdvance(windowTitle()) + 4 * bar + 16;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                   outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Before the window manager frames the window, outer and inner rectangles match and all
    // margins are zero, so 4 pixels on three sides and the bar height on top are assumed.
    if (frame.isNull())
        frame = QMargins(4, bar, 4, 4);
    const QSize minimum = minimumSize().expandedTo(minimumSizeHint());
    // The current size joins the size hint, so a dialog already resized larger is not shrunk.
    const QRect r = dialogPlacement(sizeHint().expandedTo(size()), minimum, titleWidth, frame,
                                    screen->availableGeometry());
    resize(r.size());
    // move() positions the frame, so the frame margins are taken off the client position.
    move(r.left() - frame.left(), r.top() - frame.top());
}

void DialogBase::keyPressEvent(QKeyEvent* e) {
    // Enter with Ctrl or Alt is left to QDialog.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                       !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (enter) {
        QWidget* f = focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(f)) {
            // animateClick presses the focused button itself, so Enter on any button clicks that
            // button rather than the default one.
            button->animateClick();
            return;
        }
        // Multi-line editors that pass Enter up get QDialog's own handling.
        if (qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f)) {
            QDialog::keyPressEvent(e);
            return;
        }
        // With enterMovesFocus_ set, Enter acts like Tab; otherwise it reaches QDialog, which
        // presses the default button.
        if (enterMovesFocus_ && f) {
            focusNextChild();
            return;
        }
    }
    // Escape reaches reject() through QDialog, which asks canCancel().
    QDialog::keyPressEvent(e);
}

} // namespace bp
