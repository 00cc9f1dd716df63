// Runs the screenshot program as the demonstration does where no display is
// available: start-up in an empty folder, the main window drawn to a file.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {
QString shotProgram() {
    const char* bin = std::getenv("BP_BINARY_DIR");
    return QString::fromLocal8Bit(bin ? bin : ".") + u"/src/app/blendplant-shot"_s;
}
} // namespace

TEST(Screenshot, StartsUpAndDrawsTheMainWindow) {
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(shotProgram(), {u"main.png"_s});
    ASSERT_TRUE(p.waitForFinished(120000)) << p.errorString().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("main.png"));

    // Start-up created the settings file in the current directory.
    EXPECT_TRUE(QFile::exists(dir.filePath(u"MAIN.INI"_s)));
    const QImage shot(dir.filePath(u"main.png"_s));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1024, 768));
}

TEST(Screenshot, UnwritablePictureFails) {
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(shotProgram(), {dir.filePath(u"no/such/dir/main.png"_s), u"PLANT"_s});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(u"PLANT.ini"_s)));
}
