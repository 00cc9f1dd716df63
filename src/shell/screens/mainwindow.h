#pragma once
// The main window: title, toolbar, menu bar, client area, status bar, and the
// exit confirmation FINISH.

#include "shell/commands.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QLabel;
class QToolBar;

namespace bp {

class Clock;
class Launcher;
class Prompts;
class Session;
struct Settings;

/// What the main window uses of the outside world. Null members get the
/// program's own: message boxes, the desktop launcher, the system clock.
struct ShellServices {
    Prompts* prompts = nullptr;
    Launcher* launcher = nullptr;
    const Clock* clock = nullptr;
    /// The rights check (AUTHCHK); empty: see ShellController.
    RightsCheck rights;
    /// Asked by FINISH in place of the dialog when set (tests, scripted runs).
    std::function<bool()> confirmExit;
};

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    /// settings and session must outlive the window. Empty command hooks
    /// show that their screen is not available yet.
    MainWindow(Settings& settings, Session& session, ShellCommands commands = {},
               ShellServices services = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// The exit confirmation: true when the user confirms with OK; all tables
    /// are then closed. Cancel, Escape and the close box give false.
    bool FINISH();

    /// Runs one command as its button or menu item does (Exit asks FINISH).
    void runCommand(Command c);

    /// The toolbar, for tests and screenshots.
    QToolBar* toolBar() const { return toolBar_; }
    /// The header, picture and credit labels of the client area.
    QLabel* headerLabel() const { return header_; }
    QLabel* pictureLabel() const { return picture_; }
    QLabel* creditLabel() const { return credit_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildToolBar();
    void buildMenu();
    void buildClientArea();
    void buildStatusBar();
    void placeClientArea();
    void tick();

    Settings& settings_;
    Session& session_;
    std::unique_ptr<Prompts> ownPrompts_;
    std::unique_ptr<Launcher> ownLauncher_;
    std::unique_ptr<Clock> ownClock_;
    Prompts* prompts_;
    Launcher* launcher_;
    const Clock* clock_;
    std::function<bool()> confirmExit_;
    std::unique_ptr<ShellController> controller_;

    QToolBar* toolBar_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* credit_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* caps_ = nullptr;
    QLabel* num_ = nullptr;
    QLabel* ins_ = nullptr;
    bool insertMode_ = true;
    bool confirmed_ = false;
};

} // namespace bp
