#pragma once
// The error dialog of the run-time error handler, and the handler's prompt
// over it.

#include "shell/errorhandler.h"
#include "ui/widgets/dialogbase.h"

#include <QPointer>

class QListWidget;
class QPushButton;

namespace bp {

class Launcher;

/// Fixed title line, the error description in a framed box, the "&Stack List"
/// with its first line selected, "See Error.log file", and the Quit, Retry
/// and Default buttons placed by errorButtonRow().
class ErrorDialog final : public DialogBase {
    Q_OBJECT
public:
    /// launcher opens the log in the text editor; it must outlive the dialog.
    ErrorDialog(const ErrorDialogRequest& request, Launcher& launcher, QWidget* parent = nullptr);

    /// The choice made; Quit when the dialog was closed otherwise.
    ErrorChoice choice() const { return choice_; }
    QListWidget* stackList() const { return stack_; }
    QPushButton* button(ErrorChoice c) const;
    QPushButton* logButton() const { return logButton_; }

    static QString titleText();

private:
    ErrorChoice choice_ = ErrorChoice::Quit;
    QListWidget* stack_ = nullptr;
    QPushButton* logButton_ = nullptr;
    QPushButton* quit_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* default_ = nullptr;
};

/// The handler's prompt in the running program: the error dialog and a stop box.
class QtErrorPrompt final : public ErrorPrompt {
public:
    explicit QtErrorPrompt(Launcher& launcher) : launcher_(launcher) {}
    ErrorChoice ask(const ErrorDialogRequest& request) override;
    void stopBox(std::string_view text) override;

private:
    Launcher& launcher_;
};

/// The class names of the open top-level windows, for the error log.
std::vector<std::string> openWindowClasses();

} // namespace bp
