/*
 * Checks the serial layer from text to port. It parses port descriptions into speed, parity, data
 * bits and stop bits, and maps a COM name to a device path under a given directory. It shows that
 * discarding input on a real Qt port, opened over a pseudo-terminal, drops only bytes already
 * received, and holds the scripted line to the same rule. The core application is set up before
 * the Qt port is opened.
 */
#include "app.h"
#include "files.h"
#include "platform/clock.h"
#include "platform/qtserialline.h"
#include "platform/scriptedserialline.h"
#include "platform/serialline.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace bp;

// Per the table: the name before the colon is optional, and parity is accepted in either case and
// stored upper case. A speed of 96 is read as 9600, and 1.5 stop bits is stored as 3. A
// description that stops early defaults to N, 8, 1. A bad letter, an out-of-range field, an extra
// field or a non-numeric speed is refused.
TEST(SerialLine, PortDescriptions) {
    struct Case {
        const char* text;
        bool ok;
        LineSettings ls;
    };
    const Case cases[] = {
        {"COM1:9600,N,8,1", true, {9600, 'N', 8, 1}},
        {"9600,n,8,1", true, {9600, 'N', 8, 1}},
        {"COM2:19200,E,7,2", true, {19200, 'E', 7, 2}},
        {"COM1:4800,O,8,1.5", true, {4800, 'O', 8, 3}},
        {"COM1: 96, S, 7, 1", true, {9600, 'S', 7, 1}},
        {"COM1:115200,N,8", true, {115200, 'N', 8, 1}}, // a description cut after 12 characters
        {"COM1:2400", true, {2400, 'N', 8, 1}},
        {"COM1:9600,Q,8,1", false, {}},
        {"COM1:9600,N,9,1", false, {}},
        {"COM1:9600,N,8,3", false, {}},
        {"COM1:9600,N,8,1,X", false, {}},
        {"COM1:", false, {}},
        {"COM1", false, {}},
        {"COMX:9600,N,8,1", false, {}},
        {"COM1:-9600,N,8,1", false, {}},
        {"COM1:9600x,N,8,1", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const auto got = parseLineSettings(c.text);
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*got, c.ls) << c.text;
        }
    }
}

// A link or file of that name in the directory wins, matched without regard to case. Otherwise
// COMn maps to /dev/ttyS(n-1), so COM12 gives ttyS11. Names without a positive number give an
// empty path.
TEST(SerialLine, ComPortNameResolvesToLinkOrTtyS) {
    namespace fs = std::filesystem;
    const bp::test::ScratchDir scratch;
    const fs::path dir = scratch.path();
    fs::create_symlink("/dev/pts/77", dir / "COM3");
    std::ofstream(dir / "com4") << ""; // names are matched without regard to case

    EXPECT_EQ(resolvePortPath("COM3", dir.string()), (dir / "COM3").string());
    EXPECT_EQ(resolvePortPath("COM4", dir.string()), (dir / "com4").string());
    EXPECT_EQ(resolvePortPath("COM1", dir.string()), "/dev/ttyS0");
    EXPECT_EQ(resolvePortPath("COM12", dir.string()), "/dev/ttyS11");
    for (const char* bad : {"COM0", "COM", "COMA", "LPT1", "COM-1"})
        EXPECT_EQ(resolvePortPath(bad, dir.string()), "") << bad;
}

TEST(SerialLine, DiscardDropsWhatHasArrivedOnly) {
    // The real port over a pseudo-terminal: bytes already queued in the
    // driver are dropped, bytes sent afterwards are read.
    bp::test::coreApp();
    namespace fs = std::filesystem;
    // The pseudo-terminal's slave side is linked as COM1 in the scratch directory. Bytes written
    // to master then arrive at the QtSerialLine opened on that name.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const bp::test::ScratchDir scratch;
    const fs::path dir = scratch.path();
    fs::create_symlink(ptsname(master), dir / "COM1");

    QtSerialLine line(dir.string());
    ASSERT_TRUE(line.open("COM1"));
    ASSERT_TRUE(line.configure({115200, 'N', 8, 1}));
    // Polls up to 100 times, 20 ms each, until at least n bytes have been gathered.
    const auto arrived = [&](std::size_t n) {
        std::string got;
        for (int i = 0; i < 100 && got.size() < n; ++i) {
            line.waitForData(20);
            got += line.read();
        }
        return got;
    };
    ASSERT_EQ(write(master, "late", 4), 4);
    ASSERT_EQ(arrived(1).substr(0, 1), "l"); // part of it was even read into the port's buffer
    // Part of "late" may still sit in the driver or the port's buffer. Together with "r answer",
    // it is all input that has already arrived.
    ASSERT_EQ(write(master, "r answer", 8), 8);
    line.waitForData(100);
    // Both the driver's queue and the port's own buffer must be emptied, or the read below would
    // return stale bytes.
    line.discardInput();
    EXPECT_EQ(line.read(), "");
    ASSERT_EQ(write(master, "own", 3), 3);
    EXPECT_EQ(arrived(3), "own");
    line.close();
    close(master);

    // The scripted line drops what has arrived by now and keeps what is to come.
    ManualClock clock;
    ScriptedSerialLine scripted(clock);
    ASSERT_TRUE(scripted.open("COM1"));
    scripted.arrive("old");
    // "old" is there now and "new" is due at 100 ms. Discarding at time 0 removes only "old".
    scripted.arrive("new", 100);
    scripted.discardInput();
    clock.advance(100);
    EXPECT_EQ(scripted.read(), "new");
}
