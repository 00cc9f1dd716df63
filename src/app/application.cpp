/*
 * Starts and runs the program as a whole. runProgram creates the application object, the owned
 * services, an error handler and the session, runs start-up with a login hook, then shows the main
 * window and runs the event loop; the tables are closed on every way out. runScreenshot takes the
 * same start-up path offscreen, without a login, and saves a picture of the window. programHooks
 * wires the subsystem screens into the shell's login and commands, and exceptions that leave an
 * event reach the error handler through Application::notify.
 */
#include "app/application.h"

#include "app/services.h"
#include "data/access.h"
#include "data/session.h"
#include "data/settings.h"
#include "masterdata/screens/codeeditors.h"
#include "masterdata/screens/popcode.h"
#include "mixing/screens/iotestdialog.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/serialline.h"
#include "platform/services.h"
#include "shell/errorhandler.h"
#include "shell/screens/errordialog.h"
#include "shell/screens/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/screenstyle.h"
#include "users/screens/userdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#ifndef BP_SOURCE_FONTS_CONF
// An empty default makes fileExisting return empty, so only a fonts.conf beside the executable is
// used.
#define BP_SOURCE_FONTS_CONF ""
#endif

using namespace Qt::StringLiterals;

namespace bp {

namespace {

// Offscreen runs have nobody to answer a dialog: errors are printed and end
// the program.
class PrintingErrorPrompt final : public ErrorPrompt {
public:
    // Prints the message and each stack line, converted from the codepage, and always answers
    // Quit.
    ErrorChoice ask(const ErrorDialogRequest& request) override {
        std::fprintf(stderr, "blendplant: %s\n",
                     fromCp874(request.message).toLocal8Bit().constData());
        for (const auto& line : request.stack)
            std::fprintf(stderr, "%s\n", fromCp874(line).toLocal8Bit().constData());
        return ErrorChoice::Quit;
    }
    void stopBox(std::string_view text) override {
        std::fprintf(stderr, "blendplant: %s\n", fromCp874(text).toLocal8Bit().constData());
    }
};

// Exceptions must not cross the toolkit's event handling: one that reaches
// the top of an event goes to the error handler, and the event is dropped.
class Application final : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
    void setHandler(ErrorHandler* h) { handler_ = h; }
    // An event whose handling threw returns false.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            report(e);
        }
        return false;
    }
    void report(const std::exception& e) {
        if (handler_)
            handler_->handle(recordOf(e));
    }

private:
    ErrorHandler* handler_ = nullptr;
};

// The path when it names an existing file, else empty; an empty path stays empty.
std::string fileExisting(const std::string& path) {
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path)) ? path : std::string();
}

} // namespace

void useFontSubstitutions(const char* argv0) {
    std::string dir = ".";
    // The executable's absolute path comes from /proc/self/exe; argv0 is the fallback, then ".".
    if (char buf[4096]; ::realpath("/proc/self/exe", buf))
        dir = buf;
    else if (argv0)
        dir = argv0;
    // Keeps the directory part, e.g. "/opt/bp/blendplant" gives "/opt/bp".
    dir = dir.substr(0, dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
    std::string conf = fileExisting(dir + "/fonts.conf");
    if (conf.empty())
        conf = fileExisting(BP_SOURCE_FONTS_CONF);
    if (!conf.empty())
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

ProgramHooks programHooks(Session& session, const PlatformServices& platform) {
    // The subsystems' entry points are added here as their screens land.
    ProgramHooks hooks;
    session.setClock(platform.clock);
    session.valueFunctionHost().prompts = &platform.prompts;
    // The code editors are built once and shared by every popcode call through the shared pointer.
    const auto editors = std::make_shared<const CodeEditors>(programCodeEditors(platform));
    // Each login makes its own TableAccess over the session's workspace for the call.
    hooks.login = [platform](Session& s) {
        // Settings are read by now: dialogs from here on use the screen font.
        installScreenStyle(styleFromSettings(s.settings()));
        TableAccess access(s.workspace(), platform.prompts, platform.clock);
        return PASSWORD(s, access, platform.prompts, nullptr, &platform.beeper);
    };
    hooks.commands.popcode = [&session, platform, editors](int table) {
        openCodeTable(session, platform.prompts, platform.clock, *editors, table,
                      QApplication::activeWindow());
    };
    hooks.commands.iotest = [&session, platform] {
        // A new serial line for each IOTEST call, destroyed when the call returns.
        const auto line = platform.newSerialLine();
        IOTEST(QApplication::activeWindow(), session.settings(), platform.prompts, platform.beeper,
               *line, platform.clock);
    };
    return hooks;
}

ShellServices shellServices(const PlatformServices& platform) {
    ShellServices s;
    s.prompts = &platform.prompts;
    s.launcher = &platform.launcher;
    s.clock = &platform.clock;
    return s;
}

int runProgram(int& argc, char** argv) {
    Application app(argc, argv);
    // Read after QApplication's constructor, which has already removed the toolkit's arguments
    // from argv.
    const QString settingsArgument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Declared after the application object, so the services are destroyed before it.
    const ProgramServices owned;
    const PlatformServices platform = owned.services();
    QtErrorPrompt prompt(platform.launcher);
    ErrorHandler handler(prompt, platform.clock);
    handler.setClassLister(openWindowClasses);
    // The handler is installed before start-up, so errors during start-up reach it too; the
    // application also gets it for notify.
    handler.install();
    app.setHandler(&handler);

    Settings settings;
    Session session(settings);
    handler.attachSession(session);
    ProgramHooks hooks = programHooks(session, platform);
    Startup startup(settings, session);
    startup.setLogin(std::move(hooks.login));
    bool go = false;
    try {
        go = startup.run(toCp874(settingsArgument));
    } catch (const std::exception& e) {
        app.report(e); // during start-up only Default goes on
        // Start-up errors that the handler lets through still lead on to the main window.
        go = true;
    }
    if (!go) {
        session.workspace().closeAll();
        return 0;
    }

    int rc = 0;
    {
        MainWindow window(settings, session, std::move(hooks.commands), shellServices(platform));
        window.showMaximized();
        // A zero-delay timer fires only once exec's loop handles events, so the handler learns the
        // loop is running only from then on.
        QTimer::singleShot(0, &app, [&handler] { handler.setMainLoopRunning(true); });
        rc = app.exec();
        handler.setMainLoopRunning(false);
    }
    session.workspace().closeAll();
    return rc;
}

int runScreenshot(int& argc, char** argv, int width, int height) {
    // Set before the application object exists, so the offscreen platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: blendplant-shot OUTPUT.png [SETTINGS-FILE]\n");
        return 2;
    }
    const QString pngPath = QString::fromLocal8Bit(argv[1]);
    const QString settingsArgument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const ProgramServices owned;
    const PlatformServices platform = owned.services();
    PrintingErrorPrompt prompt;
    ErrorHandler handler(prompt, platform.clock);
    handler.install();

    Settings settings;
    Session session(settings);
    handler.attachSession(session);
    Startup startup(settings, session);
    // The result is not checked: the window is built however start-up ended.
    startup.run(toCp874(settingsArgument)); // no login: the window as it opens

    bool ok = false;
    {
        MainWindow window(settings, session, programHooks(session, platform).commands,
                          shellServices(platform));
        window.resize(width, height);
        window.show();
        // Lets the window lay out and paint before it is grabbed.
        QApplication::processEvents();
        const QImage shot = window.grab().toImage();
        // ok stays false when the grab is empty or the save fails.
        ok = !shot.isNull() && shot.save(pngPath, "PNG");
        window.hide();
    }
    session.workspace().closeAll();
    if (ok)
        std::printf("blendplant-shot: main window (%dx%d) written to %s\n", width, height,
                    QDir::toNativeSeparators(pngPath).toLocal8Bit().constData());
    else
        std::fprintf(stderr, "blendplant-shot: could not write %s\n",
                     pngPath.toLocal8Bit().constData());
    return ok ? 0 : 1;
}

} // namespace bp
