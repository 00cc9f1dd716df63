#include "ui/widgets/dialogbase.h"

#include "platform/cp874.h"
#include "ui/widgets/screenstyle.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

namespace bp {

DialogBase::DialogBase(std::string_view title, QWidget* parent)
    : DialogBase(fromCp874(title), parent) {}

DialogBase::DialogBase(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setFont(screenStyle().font);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void DialogBase::useScreenColour() {
    QPalette p = palette();
    p.setColor(QPalette::Window, screenStyle().background);
    setPalette(p);
    setAutoFillBackground(true);
}

bool DialogBase::validate() {
    return !validator_ || validator_();
}

bool DialogBase::canCancel() {
    return !cancelGuard_ || cancelGuard_();
}

void DialogBase::accept() {
    if (validate())
        QDialog::accept();
}

void DialogBase::reject() {
    if (canCancel())
        QDialog::reject();
}

void DialogBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!centred_) {
        centred_ = true;
        centre();
    }
}

void DialogBase::centre() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void DialogBase::keyPressEvent(QKeyEvent* e) {
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                       !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (enter) {
        QWidget* f = focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(f)) {
            button->animateClick();
            return;
        }
        if (qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f)) {
            QDialog::keyPressEvent(e);
            return;
        }
        if (enterMovesFocus_ && f) {
            focusNextChild();
            return;
        }
    }
    // Escape reaches reject() through QDialog, which asks canCancel().
    QDialog::keyPressEvent(e);
}

} // namespace bp
