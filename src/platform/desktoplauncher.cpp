/*
 * Turns a command line into an executable path and arguments: the first word is the program name,
 * and the rest is one file argument. "calc" and "notepad" map to lists of desktop programs tried
 * in order, while any other name is looked up as given. The first program found on the search path
 * wins. start runs it detached, and openDocument goes through the desktop's file associations.
 */
#include "platform/desktoplauncher.h"

#include "platform/cp874.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace bp {

namespace {

// Desktop programs standing in for the system's names, most common first.
const QStringList& calculators() {
    static const QStringList list{
        u"gnome-calculator"_s, u"kcalc"_s,       u"galculator"_s, u"mate-calc"_s,
        u"qalculate-gtk"_s,    u"speedcrunch"_s, u"xcalc"_s};
    return list;
}

const QStringList& editors() {
    static const QStringList list{
        u"mousepad"_s, u"gedit"_s,      u"gnome-text-editor"_s, u"kate"_s,  u"kwrite"_s, u"pluma"_s,
        u"xed"_s,      u"featherpad"_s, u"leafpad"_s,           u"geany"_s, u"xedit"_s};
    return list;
}

} // namespace

QString DesktopLauncher::find(const QString& name) const {
    // An empty paths_ falls back to the system PATH.
    return paths_.isEmpty() ? QStandardPaths::findExecutable(name)
                            : QStandardPaths::findExecutable(name, paths_);
}

LaunchPlan DesktopLauncher::plan(std::string_view commandLine) const {
    // The bytes are decoded from code page 874 and trimmed, so a blank line gives an empty plan.
    const QString line = fromCp874(commandLine).trimmed();
    if (line.isEmpty())
        return {};
    const qsizetype blank = line.indexOf(u' ');
    const QString name = blank < 0 ? line : line.left(blank);
    // Everything after the first blank becomes one argument, blanks included: "NotePad my
    // file.txt" gives the argument "my file.txt".
    const QString file = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
    QStringList args;
    if (!file.isEmpty())
        args << file;

    QStringList candidates;
    if (name.compare(u"calc"_s, Qt::CaseInsensitive) == 0) {
        candidates = calculators();
    } else if (name.compare(u"notepad"_s, Qt::CaseInsensitive) == 0) {
        candidates = editors();
        // Without an editor a file can still go to the desktop's opener.
        if (!file.isEmpty())
            candidates << u"xdg-open"_s;
    } else {
        candidates << name;
    }
    // List order sets the preference; the first candidate found is used.
    for (const QString& candidate : std::as_const(candidates)) {
        const QString path = find(candidate);
        if (!path.isEmpty())
            return {path, args};
    }
    return {};
}

bool DesktopLauncher::start(std::string_view commandLine) {
    const LaunchPlan p = plan(commandLine);
    if (p.program.isEmpty())
        return false;
    return QProcess::startDetached(p.program, p.arguments);
}

bool DesktopLauncher::openDocument(std::string_view path) {
    // A relative path is resolved against the process's current directory.
    const QString file = QFileInfo(fromCp874(path)).absoluteFilePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace bp
