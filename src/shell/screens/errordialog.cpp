/*
 * Builds the modal run-time error dialog and the prompt that shows it. The constructor lays out
 * the error description, the stack list, a log button and a row of choice buttons taken from
 * errorButtonRow(). Each choice button stores its choice and closes the dialog. QtErrorPrompt::ask
 * runs the dialog to the end and returns that stored choice. openWindowClasses lists the visible
 * top-level windows by class name.
 */
#include "shell/screens/errordialog.h"

#include "platform/cp874.h"
#include "platform/launcher.h"
#include "ui/widgets/messagebox.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace bp {

QString ErrorDialog::titleText() {
    return u"BlendPlant  -  run-time error"_s;
}

ErrorDialog::ErrorDialog(const ErrorDialogRequest& request, Launcher& launcher, QWidget* parent)
    : DialogBase(titleText(), parent) {
    // With Enter not moving focus, Enter on a widget that is not a button falls through to
    // QDialog, which presses the default button, Quit.
    setEnterMovesFocus(false);
    auto* layout = new QVBoxLayout(this);

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* frameLayout = new QVBoxLayout(frame);
    auto* description = new QLabel(u"   Error description: "_s + fromCp874(request.message), frame);
    description->setWordWrap(true);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    frameLayout->addWidget(description);
    layout->addWidget(frame);

    auto* stackLabel = new QLabel(u"&Stack List"_s, this);
    stack_ = new QListWidget(this);
    stackLabel->setBuddy(stack_);
    for (const auto& line : request.stack)
        stack_->addItem(fromCp874(line));
    if (stack_->count() > 0)
        stack_->setCurrentRow(0);
    auto* stackHeader = new QHBoxLayout;
    stackHeader->addWidget(stackLabel);
    stackHeader->addStretch();
    logButton_ = new QPushButton(u"See Error.log file"_s, this);
    logButton_->setAutoDefault(false);
    stackHeader->addWidget(logButton_);
    layout->addLayout(stackHeader);
    layout->addWidget(stack_, 1);
    // The launcher is captured by reference, which is why it must outlive the dialog; the button
    // only starts the editor and leaves the dialog open.
    connect(logButton_, &QPushButton::clicked, this,
            [&launcher] { launcher.start("NotePad Error.log"); });

    auto* row = new QHBoxLayout;
    row->addStretch();
    // The row returned for canRetry and canDefault decides which buttons exist; a choice left out
    // of it keeps its pointer null, and button() then returns nullptr for it.
    for (const ErrorChoice c : errorButtonRow(request.canRetry, request.canDefault)) {
        QString text;
        switch (c) {
        case ErrorChoice::Quit:
            text = u"&Quit"_s;
            break;
        case ErrorChoice::Retry:
            text = u"&Retry"_s;
            break;
        case ErrorChoice::Default:
            text = u"&Default"_s;
            break;
        }
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        (c == ErrorChoice::Quit ? quit_ : c == ErrorChoice::Retry ? retry_ : default_) = b;
        connect(b, &QPushButton::clicked, this, [this, c] {
            choice_ = c;
            // QDialog::accept is called directly, past DialogBase::accept and its validator, so
            // pressing a choice always closes the dialog.
            QDialog::accept();
        });
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
    // Quit is both the default and the focused button, so an immediate Enter chooses Quit.
    quit_->setDefault(true);
    quit_->setFocus();
    resize(640, 360);
}

QPushButton* ErrorDialog::button(ErrorChoice c) const {
    switch (c) {
    case ErrorChoice::Quit:
        return quit_;
    case ErrorChoice::Retry:
        return retry_;
    case ErrorChoice::Default:
        return default_;
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

ErrorChoice QtErrorPrompt::ask(const ErrorDialogRequest& request) {
    ErrorDialog dialog(request, launcher_, QApplication::activeWindow());
    // choice_ starts as Quit and only the buttons change it, so Escape or the close box returns
    // Quit.
    dialog.exec();
    return dialog.choice();
}

void QtErrorPrompt::stopBox(std::string_view text) {
    MessageBoxPrompts prompts(QApplication::activeWindow());
    prompts.stop("  Errorsys", text);
}

std::vector<std::string> openWindowClasses() {
    std::vector<std::string> names;
    // Hidden top-level widgets are skipped, so only windows the user can see reach the log.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            names.emplace_back(w->metaObject()->className());
    return names;
}

} // namespace bp
