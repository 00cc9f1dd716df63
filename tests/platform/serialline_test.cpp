#include "platform/serialline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace bp;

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

TEST(SerialLine, ComPortNameResolvesToLinkOrTtyS) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/serialline-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_symlink("/dev/pts/77", dir / "COM3");
    std::ofstream(dir / "com4") << ""; // names are matched without regard to case

    EXPECT_EQ(resolvePortPath("COM3", dir.string()), (dir / "COM3").string());
    EXPECT_EQ(resolvePortPath("COM4", dir.string()), (dir / "com4").string());
    EXPECT_EQ(resolvePortPath("COM1", dir.string()), "/dev/ttyS0");
    EXPECT_EQ(resolvePortPath("COM12", dir.string()), "/dev/ttyS11");
    for (const char* bad : {"COM0", "COM", "COMA", "LPT1", "COM-1"})
        EXPECT_EQ(resolvePortPath(bad, dir.string()), "") << bad;
    fs::remove_all(dir);
}
