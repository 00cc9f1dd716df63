/*
 * Tests Settings, which loads the main settings file into named globals and writes a fixed set of
 * them back with SAVEINI. load resolves the path with the same .ini rule as IniFile, reads every
 * key, adds missing keys to the file and leaves existing lines as they are. A first start is
 * compared byte for byte with a golden file. Numeric keys go through a lenient number parser, and
 * some are clamped or reformatted on save. Globals can also be fetched by name without regard to
 * case: directly, through Session, and through an expression variable scope.
 */
#include "data/inifile.h"
#include "data/session.h"
#include "data/settings.h"
#include "files.h"
#include "platform/cp874.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace bp;

using bp::test::readFile;
using bp::test::writeFile;

namespace {

// The golden file is kept as UTF-8 with LF line ends for reading; the program
// writes code page 874 with CRLF.
std::string golden(const char* name) {
    // When BP_SOURCE_DIR is unset, the golden path starts at "/tests/data/golden/".
    const char* src = std::getenv("BP_SOURCE_DIR");
    std::string text = readFile(std::string(src ? src : "") + "/tests/data/golden/" + name);
    std::string crlf;
    // A CR is put before every LF, so "a\nb\n" becomes "a\r\nb\r\n"; a golden file that already
    // held CRLF would get a doubled CR.
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // cp874 turns the UTF-8 text into the code page 874 bytes the program writes, so the result
    // can be compared with the file directly.
    return cp874(crlf);
}

// Section and key of every key line, in file order.
std::vector<std::string> keysOf(const std::string& bytes) {
    // Lines are split on LF and a trailing CR is dropped. A header gives the text between '[' and
    // the first ']'. A key line gives the text before the first '=' with trailing blanks trimmed,
    // so "format = 9" under [misc] yields "misc/format". Keys before any header come out as "/k".
    std::vector<std::string> keys;
    std::istringstream in(bytes);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('['))
            section = line.substr(1, line.find(']') - 1);
        else if (auto eq = line.find('='); eq != std::string::npos)
            keys.push_back(section + "/" + line.substr(0, line.find_last_not_of(' ', eq - 1) + 1));
    }
    return keys;
}

// Each test gets its own temporary directory and a MAIN.INI path inside it; the file exists only
// once a test writes or loads it.
class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/MAIN.INI";
};

} // namespace

// Loading a path that does not exist writes the whole default file, which must equal the golden
// file byte for byte, key order included.
TEST_F(SettingsFile, FirstStartCreatesTheCompleteFileInReadingOrder) {
    Settings s;
    s.load(path);
    EXPECT_EQ(s.VARFILE, path);
    EXPECT_EQ(readFile(path), golden("main_defaults.ini"));

    // The defaults are what the globals hold.
    EXPECT_EQ(s.CHLINE, cp874("บริษัท สยามปุ๋ยผสม จำกัด"));
    EXPECT_EQ(s.CDRV4, ".\\WORK\\");
    EXPECT_EQ(s.CRNAME1, cp874("หมายเหตุ"));
    EXPECT_EQ(s.CHEIGHT0, "-25");
    EXPECT_DOUBLE_EQ(s.CWLIMIT, 20);
    EXPECT_DOUBLE_EQ(s.DSLOW3, 0.1);
    // CCOLOR packs the three colour parts as R + G*256 + B*65536, here 250, 250 and 255.
    EXPECT_DOUBLE_EQ(s.CCOLOR, 250 + 250 * 256 + 255 * 65536);

    // A second start reads the same values and leaves the file as it is.
    Settings again;
    again.load(path);
    EXPECT_EQ(readFile(path), golden("main_defaults.ini"));
    // The second load finds every key present, so nothing is added and the bytes stay those of the
    // golden file.
    EXPECT_EQ(again.CBARDATA, s.CBARDATA);
}

TEST_F(SettingsFile, KeepsTheRestOfAnExistingFile) {
    // The existing keys use their own case and spacing ("format = 99999.99" under [misc]); lookups
    // ignore case, so they count as present and are not added again.
    const std::string before = "; station 2\r\n[misc]\r\nformat = 99999.99\r\ntimer=5\r\n"
                               "[Comm]\r\nTimer=250\r\n";
    writeFile(path, before);
    Settings s;
    s.load(path);
    EXPECT_EQ(s.CFORMAT, "99999.99");
    EXPECT_EQ(s.CTIMER, "250");
    const std::string after = readFile(path);
    // Existing lines stay byte for byte; missing keys are added to their sections.
    EXPECT_TRUE(after.starts_with("; station 2\r\n[misc]\r\nformat = 99999.99\r\ntimer=5\r\n"));
    EXPECT_NE(after.find("[Comm]\r\nTimer=250\r\nScale=1:9600,N,8,1\r\n"), std::string::npos);
    // No "\n\n" means that adding keys inserted no blank lines and kept CRLF throughout.
    EXPECT_EQ(after.find("\n\n"), std::string::npos);
    // The misc section gets every key of its own, none twice.
    const auto keys = keysOf(after);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "misc/format"), 1);
    // Zero "Misc/Format" entries shows that no second copy of the key was added in the default
    // spelling.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Misc/Format"), 0);
}

// Negative ratios become their absolute value, and anything still below 1 becomes 1, including
// text that parses as 0: "-3" gives 3, "0.5" gives 1, "abc" gives 1. The saved value must load
// back as the same ratio.
TEST_F(SettingsFile, RatioIsAtLeastOne) {
    const std::pair<const char*, double> cases[] = {
        {"0.5", 1}, {"-3", 3}, {"abc", 1}, {"  2.5", 2.5}, {"0", 1}, {"", 1},
    };
    for (const auto& [text, ratio] : cases) {
        writeFile(path, std::string("[Font]\r\nRatio=") + text + "\r\n");
        Settings s;
        s.load(path);
        EXPECT_DOUBLE_EQ(s.NFONTRATIO, ratio) << text;
        ASSERT_TRUE(s.SAVEINI());
        Settings back;
        back.load(path);
        EXPECT_DOUBLE_EQ(back.NFONTRATIO, ratio) << text;
        // Saved as the number without blanks.
        EXPECT_EQ(IniFile(path).readString("Font", "Ratio", "?").find(' '), std::string::npos);
    }
}

TEST_F(SettingsFile, NumericKeysSurviveSaveini) {
    // "x" for Discharge parses as 0, and " 3" with a leading blank as 3. After SAVEINI the file
    // must hold the text "12.5" for W.Limit, and a later load must give the same numbers.
    writeFile(path, "[Misc]\r\nW.Limit=12.5\r\nW.Still= 3\r\nDischarge=x\r\nBackLoop=-1.25\r\n");
    Settings s;
    s.load(path);
    EXPECT_DOUBLE_EQ(s.CWLIMIT, 12.5);
    EXPECT_DOUBLE_EQ(s.CSTILLW, 3);
    EXPECT_DOUBLE_EQ(s.CDISTIME, 0);
    EXPECT_DOUBLE_EQ(s.CBACKLOOP, -1.25);
    ASSERT_TRUE(s.SAVEINI());

    IniFile f(path);
    EXPECT_EQ(f.readString("Misc", "W.Limit", ""), "12.5");
    Settings back;
    back.load(path);
    EXPECT_DOUBLE_EQ(back.CWLIMIT, 12.5);
    EXPECT_DOUBLE_EQ(back.CSTILLW, 3);
    EXPECT_DOUBLE_EQ(back.CBACKLOOP, -1.25);

    // A value changed in memory is what the file holds afterwards.
    back.CWLIMIT = 7.75;
    ASSERT_TRUE(back.SAVEINI());
    Settings third;
    third.load(path);
    EXPECT_DOUBLE_EQ(third.CWLIMIT, 7.75);
}

// Setpoints are saved with two decimals: 1.125 must become "1.13", -0.004 "0.00" and "12abc"
// "12.00" after parsing as 12. Keys missing from the file, such as Big4 and Slow4, are written
// from their defaults.
TEST_F(SettingsFile, SetpointsAreSavedWithTwoDecimals) {
    writeFile(path, "[Setpoint]\r\nBig1=0\r\nFast1=5.000\r\nSlow1= .1\r\nBig2=1.125\r\n"
                    "Fast2=-0.004\r\nSlow2=12abc\r\n");
    Settings s;
    s.load(path);
    EXPECT_DOUBLE_EQ(s.DSLOW1, 0.1);
    EXPECT_DOUBLE_EQ(s.DSLOW2, 12);
    ASSERT_TRUE(s.SAVEINI());
    const std::pair<const char*, const char*> expected[] = {
        {"Big1", "0.00"},  {"Fast1", "5.00"},  {"Slow1", "0.10"}, {"Big2", "1.13"},
        {"Fast2", "0.00"}, {"Slow2", "12.00"}, {"Big4", "0.00"},  {"Slow4", "0.10"},
    };
    IniFile f(path);
    for (const auto& [key, text] : expected)
        EXPECT_EQ(f.readString("Setpoint", key, "?"), text) << key;
}

TEST_F(SettingsFile, SaveiniWritesExactlyTheListedKeys) {
    Settings s; // never loaded: only SAVEINI writes
    s.VARFILE = path;
    ASSERT_TRUE(s.SAVEINI());
    const std::vector<std::string> expected = {
        "Data/Name",      "Data/Address1",  "Data/Address2",  "Data/Address3",  "Data/Tax ID",
        "Data/S/N",       "Data/Branch",    "Font/Font0",     "Font/Width0",    "Font/Height0",
        "Font/Font1",     "Font/Width1",    "Font/Height1",   "Font/Font2",     "Font/Width2",
        "Font/Height2",   "Font/Font3",     "Font/Width3",    "Font/Height3",   "Font/Font4",
        "Font/Width4",    "Font/Height4",   "Font/Font5",     "Font/Width5",    "Font/Height5",
        "Font/Font6",     "Font/Width6",    "Font/Height6",   "Font/Pen1",      "Font/Pen2",
        "Font/Pen3",      "Font/Ratio",     "Path/Table",     "Path/Exe",       "Path/BackUp",
        "Path/Work",      "Comm/Scale",     "Comm/I/O",       "Misc/MixType",   "Misc/PageL",
        "Misc/Feed",      "Misc/Preview",   "Misc/AutoComp",  "Misc/W.Limit",   "Misc/W.Still",
        "Misc/Discharge", "Misc/BackLoop",  "Misc/OutFile",   "Setpoint/Big1",  "Setpoint/Fast1",
        "Setpoint/Slow1", "Setpoint/Big2",  "Setpoint/Fast2", "Setpoint/Slow2", "Setpoint/Big3",
        "Setpoint/Fast3", "Setpoint/Slow3", "Setpoint/Big4",  "Setpoint/Fast4", "Setpoint/Slow4",
    };
    // keysOf lists every key line in file order, so an extra key, a missing one or a changed order
    // fails the comparison.
    EXPECT_EQ(keysOf(readFile(path)), expected);
}

// Timer, AutoStep and IP are not in SAVEINI's list, so in-memory changes to CTIMER, NAUTOSTP and
// CIP are not saved. CHLINE, saved as Data/Name, does change.
TEST_F(SettingsFile, KeysSaveiniDoesNotOwnKeepTheirFileValue) {
    writeFile(path,
              "[Comm]\r\nTimer=250\r\n[Setpoint]\r\nAutoStep=0.5\r\n[Link]\r\nIP=10.0.0.9\r\n");
    Settings s;
    s.load(path);
    s.CTIMER = "999";
    s.NAUTOSTP = "9";
    s.CIP = "1.1.1.1";
    s.CHLINE = "X";
    ASSERT_TRUE(s.SAVEINI());
    IniFile f(path);
    EXPECT_EQ(f.readString("Comm", "Timer", ""), "250");
    EXPECT_EQ(f.readString("Setpoint", "AutoStep", ""), "0.5");
    EXPECT_EQ(f.readString("Link", "IP", ""), "10.0.0.9");
    EXPECT_EQ(f.readString("Data", "Name", ""), "X");
}

// Unparseable parts read as 0. For " 10", "x", "1": 10 + 0*256 + 1*65536 = 65546.
TEST_F(SettingsFile, ScreenColourFromItsThreeParts) {
    struct Case {
        const char *r, *g, *b;
        double color;
    } cases[] = {
        {"0", "0", "255", 16711680},
        {"255", "0", "0", 255},
        {"0", "128", "0", 32768},
        {" 10", "x", "1", 10 + 65536},
    };
    for (const auto& c : cases) {
        writeFile(path, std::string("[Misc]\r\nColor_R=") + c.r + "\r\nColor_G=" + c.g +
                            "\r\nColor_B=" + c.b + "\r\n");
        Settings s;
        s.load(path);
        EXPECT_DOUBLE_EQ(s.CCOLOR, c.color) << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(SettingsFile, NameWithoutDotGetsIniAppended) {
    Settings s;
    // load uses the same extension rule as IniFile, so VARFILE ends in .ini and the defaults are
    // created in that file.
    s.load(dir.path().toStdString() + "/PLANT2");
    EXPECT_EQ(s.VARFILE, dir.path().toStdString() + "/PLANT2.ini");
    EXPECT_TRUE(IniFile(s.VARFILE).exists());
}

// Values come from the file where present (Name) and from defaults otherwise (CSERIAL). Adding the
// missing keys fails without an error and the file keeps its bytes, while SAVEINI reports false.
TEST_F(SettingsFile, ReadOnlyFileLeavesValuesInMemory) {
    writeFile(path, "[Data]\r\nName=Plant\r\n");
    ::chmod(path.c_str(), 0444);
    Settings s;
    s.load(path);
    EXPECT_EQ(s.CHLINE, "Plant");
    EXPECT_EQ(s.CSERIAL, "12345678");
    EXPECT_EQ(readFile(path), "[Data]\r\nName=Plant\r\n");
    EXPECT_FALSE(s.SAVEINI());
}

// number skips leading blanks and tabs, takes an optional sign, digits and one decimal point, and
// stops at anything else: "1e3" and "1,000" give 1, and "- 3" gives 0 because the sign must touch
// the digits.
TEST(Settings, LenientNumbers) {
    const std::pair<const char*, double> cases[] = {
        {"12", 12},  {"  12.5abc", 12.5}, {"abc", 0}, {"", 0},    {"-3", -3},   {"+4", 4},
        {".5", 0.5}, {"1e3", 1},          {"- 3", 0}, {"\t7", 7}, {"1,000", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(Settings::number(text), value) << text;
}

// variable gives text or a number by global name in any case; 12.5 reports one decimal, and
// unknown names come back nil. Session answers CUSER as well as the Settings globals.
TEST(Settings, GlobalsByNameWithoutRegardToCase) {
    Settings s;
    s.CSERIAL = "PLANT-07";
    s.CWLIMIT = 12.5;
    EXPECT_EQ(s.variable("cSerial").str(), "PLANT-07");
    EXPECT_TRUE(s.variable("cSerial").isText());
    const auto limit = s.variable("cwlimit");
    ASSERT_TRUE(limit.isNumber());
    EXPECT_DOUBLE_EQ(limit.num(), 12.5);
    EXPECT_EQ(limit.decimals(), 1);
    EXPECT_TRUE(s.variable("ccolor").isNumber());
    EXPECT_TRUE(s.variable("cNoSuch").isNil());

    // Every listed name answers.
    for (const auto& name : Settings::variableNames())
        EXPECT_FALSE(s.variable(name).isNil()) << name;

    Session session(s);
    EXPECT_EQ(session.variable("cUser").str(), "");
    session.CUSER = "ADMIN";
    EXPECT_EQ(session.variable("CUSER").str(), "ADMIN");
    EXPECT_EQ(session.variable("cSerial").str(), "PLANT-07");
    EXPECT_TRUE(session.variable("cNoSuch").isNil());

    // Stored expressions see the same names through their variable scope.
    xbase::VariableScope scope;
    scope.addProvider(session.variableProvider());
    xbase::Value v;
    ASSERT_TRUE(scope.lookup("CSERIAL", v));
    EXPECT_EQ(v.str(), "PLANT-07");
    // The scope's lookup reports an unknown name by returning false.
    EXPECT_FALSE(scope.lookup("CNOSUCH", v));
}
