// The desktop launcher maps the system's program names onto what is installed.
#include "platform/cp874.h"
#include "platform/desktoplauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bp;

namespace {

// A search path holding fake executables of the given names.
class FakeDesktop {
public:
    // Each name becomes a tiny shell script in the temporary directory, executable by the owner
    // only, so the launcher's search path finds it. QTemporaryDir removes the directory when the
    // object is destroyed.
    explicit FakeDesktop(std::initializer_list<const char*> programs) {
        for (const char* name : programs) {
            QFile f(dir_.filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexit 0\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    QStringList paths() const { return {dir_.path()}; }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private:
    QTemporaryDir dir_;
};

} // namespace

// Per the table: names match without regard to case, and "Calc" picks kcalc ahead of the
// also-installed xcalc. "NotePad" picks kate, and words after the name become arguments. A name
// that is itself installed, such as xcalc, runs as given.
TEST(DesktopLauncher, MapsSystemNamesToTheFirstInstalledProgram) {
    FakeDesktop desk{"kcalc", "xcalc", "kate", "xdg-open"};
    DesktopLauncher l(desk.paths());
    struct Case {
        const char* line;
        const char* program;
        QStringList args;
    } const cases[] = {
        {"Calc", "kcalc", {}},   {"CALC", "kcalc", {}},
        {"NotePad", "kate", {}}, {"notepad Error.log", "kate", {QStringLiteral("Error.log")}},
        {"xcalc", "xcalc", {}},
    };
    for (const Case& c : cases) {
        const LaunchPlan p = l.plan(c.line);
        EXPECT_EQ(p.program, desk.path(c.program)) << c.line;
        EXPECT_EQ(p.arguments, c.args) << c.line;
    }
}

// With no editor installed, NotePad with a file goes to xdg-open. Without a file, no program is
// planned at all.
TEST(DesktopLauncher, AFileWithoutAnEditorGoesToTheDesktopOpener) {
    FakeDesktop desk{"xdg-open"};
    DesktopLauncher l(desk.paths());
    EXPECT_EQ(l.plan("NotePad Error.log").program, desk.path("xdg-open"));
    EXPECT_TRUE(l.plan("NotePad").program.isEmpty()) << "the opener needs a file";
}

// The line arrives as CP874 bytes, and the file argument must come back as Unicode. Mousepad, the
// only program installed, is taken as the editor.
TEST(DesktopLauncher, ThaiFileNameIsDecodedFromStoredBytes) {
    FakeDesktop desk{"mousepad"};
    DesktopLauncher l(desk.paths());
    const LaunchPlan p = l.plan(cp874("NotePad รายงาน.txt"));
    EXPECT_EQ(p.arguments, QStringList{QString::fromUtf8("รายงาน.txt")});
}

// With nothing installed, every line, including empty and blank ones, plans no program, and start
// returns false.
TEST(DesktopLauncher, NothingInstalledStartsNothingQuietly) {
    FakeDesktop desk{};
    DesktopLauncher l(desk.paths());
    for (const char* line : {"Calc", "NotePad", "NotePad Error.log", "nosuchprogram", "", "   "}) {
        EXPECT_TRUE(l.plan(line).program.isEmpty()) << line;
        EXPECT_FALSE(l.start(line)) << line;
    }
}
