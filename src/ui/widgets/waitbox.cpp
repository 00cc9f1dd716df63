/*
 * Shows a raised frameless panel with a centred text over a given or the active window while long
 * work runs. The panel is built on the first show, reused by later ones, hidden by hide and
 * deleted only with the WaitBox. Each show sets the text, resizes and centres the panel on its
 * screen, and handles pending non-input events so it paints before the caller's work starts.
 */
#include "ui/widgets/waitbox.h"

#include "platform/cp874.h"
#include "ui/widgets/screenstyle.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace bp {

WaitBox::WaitBox(QWidget* parent) : parent_(parent) {}

WaitBox::~WaitBox() {
    // box_ is a QPointer, so a panel its owner window already deleted reads as null here.
    delete box_;
}

void WaitBox::show(std::string_view text) {
    if (!box_) {
        // Without a parent, the window active at the first show owns the panel, and there may be
        // none.
        QWidget* owner = parent_ ? parent_.data() : QApplication::activeWindow();
        auto* frame = new QFrame(owner, Qt::Dialog | Qt::FramelessWindowHint);
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        frame->setLineWidth(2);
        frame->setFont(screenStyle().font);
        frame->setCursor(Qt::WaitCursor);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(24, 16, 24, 16);
        label_ = new QLabel(frame);
        label_->setAlignment(Qt::AlignCenter);
        layout->addWidget(label_);
        box_ = frame;
    }
    label_->setText(fromCp874(text));
    box_->adjustSize();
    // A panel not yet on a screen is centred on the primary one.
    QScreen* screen = box_->screen() ? box_->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect r = box_->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box_->move(r.topLeft());
    }
    box_->show();
    box_->raise();
    // Long work blocks the loop: paint the box now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitBox::hide() {
    if (box_)
        box_->hide();
}

} // namespace bp
