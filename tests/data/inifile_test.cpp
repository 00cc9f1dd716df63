/*
 * Tests the IniDocument parser and the IniFile wrapper that stores it on disk. IniDocument is
 * built from raw bytes, answers read(section, key, default), changes one key with write, and gives
 * its text back through bytes(); table-driven cases pin down how names match, how line ends and
 * quotes are handled, and the exact bytes after an edit. IniFile resolves a path, adding .ini when
 * the last name has no dot. writeString must leave either the old or the new file whole, with no
 * temporary left over, keeping the file's mode and any symlink. The failure case runs in a child
 * process under a file-size limit, so the write cannot finish.
 */
#include "data/inifile.h"
#include "files.h"
#include "station.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bp;

using bp::test::readFile;
using bp::test::writeFile;

namespace {

// One parse case: the raw file bytes, the section and key asked for, and the value read must
// return; "dflt" is expected when the lookup has to fall back to the default it was given.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
};

} // namespace

// Names ignore case and surrounding blanks, the first duplicate wins, and CR, LF and CRLF all end
// a line. Quotes are stripped only as a matching pair; comment lines and lines without '=' hold no
// key. Bytes beyond ASCII pass through unchanged, so reading does no text conversion.
TEST(IniDocument, ReadsTheWayTheProfileCallsDo) {
    const ReadCase cases[] = {
        {"plain", "[Data]\r\nName=ACME\r\n", "Data", "Name", "ACME"},
        {"odd spacing", "  [ Data ]  \r\n\t Name   =   AC ME  \t\r\n", "Data", "Name", "AC ME"},
        {"case of section and key", "[DATA]\nnAmE=x\n", "data", "NAME", "x"},
        {"first duplicate key wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"key outside any section", "k=1\n[A]\nj=2\n", "A", "k", "dflt"},
        {"key of another section", "[A]\nj=1\n[B]\nk=2\n", "A", "k", "dflt"},
        {"CRLF is no part of the value", "[A]\r\nk=v\r\n[B]\r\n", "A", "k", "v"},
        {"lone CR ends a line", "[A]\rk=v\rj=w", "A", "j", "w"},
        {"last line without line end", "[A]\nk=v", "A", "k", "v"},
        {"empty value is not the default", "[A]\nk=\n", "A", "k", ""},
        {"matching double quotes dropped", "[A]\nk=\"a b\"\n", "A", "k", "a b"},
        {"matching single quotes dropped", "[A]\nk='a'\n", "A", "k", "a"},
        {"quotes that do not match kept", "[A]\nk=\"a'\n", "A", "k", "\"a'"},
        {"comment line holds no key", "[A]\n;k=1\n", "A", "k", "dflt"},
        {"line without equals sign", "[A]\nk\n", "A", "k", "dflt"},
        {"equals sign inside the value", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"missing section", "[B]\nk=1\n", "A", "k", "dflt"},
        {"empty file", "", "A", "k", "dflt"},
        {"key with inner blank", "[Data]\nTax ID=0105\n", "data", "tax id", "0105"},
        {"code page 874 bytes as they are", "[Name]\nRemark1=\xCB\xC1\xD2\xC2\n", "Name", "Remark1",
         "\xCB\xC1\xD2\xC2"},
    };
    for (const auto& c : cases) {
        const IniDocument doc(c.file);
        // All cases share one assertion, so the << c.name suffix names the failing case in the
        // output.
        EXPECT_EQ(doc.read(c.section, c.key, "dflt"), c.expected) << c.name;
        // Unchanged documents give back their exact bytes.
        EXPECT_EQ(doc.bytes(), c.file) << c.name;
    }
}

namespace {
// before is the text as parsed; after is the exact byte string expected once key is set to value
// in section.
struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};
} // namespace

// Only the affected line changes. An existing key keeps its spelling from the file but loses the
// blanks around '='. A missing key goes after the section's last non-blank line, and a missing
// section is appended after a blank line. Line ends follow the file's own style, with CRLF for an
// empty file.
TEST(IniDocument, WritesOneKeyWithoutDisturbingTheRest) {
    const WriteCase cases[] = {
        {"replace in place, CRLF and comments kept",
         "; plant settings\r\n[Data]\r\nName = Old \r\n  ; note\r\nS/N=1\r\n", "data", "NAME",
         "New", "; plant settings\r\n[Data]\r\nName=New\r\n  ; note\r\nS/N=1\r\n"},
        {"only the first of duplicate keys changes", "[A]\nk=1\nk=2\n", "A", "k", "3",
         "[A]\nk=3\nk=2\n"},
        {"missing key after the section's last line, LF kept", "[A]\nx=1\n\n[B]\ny=2\n", "a", "k",
         "v", "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
        {"missing key in an empty last section", "[A]\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
        {"missing section appended after a blank line", "[A]\r\nx=1", "B", "k", "v",
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"new file uses CRLF", "", "Data", "Name", "v", "[Data]\r\nName=v\r\n"},
        {"keys outside sections stay outside", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
    };
    for (const auto& c : cases) {
        IniDocument doc(c.before);
        EXPECT_TRUE(doc.write(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(doc.bytes(), c.after) << c.name;
        // Reading back straight after the write shows that the edit is visible through read, not
        // only in bytes().
        EXPECT_EQ(doc.read(c.section, c.key, "dflt"), c.value) << c.name;
    }
    IniDocument same("[A]\nk=v\n");
    // write returns false when the key already holds the value, so callers can tell that nothing
    // changed.
    EXPECT_FALSE(same.write("A", "k", "v"));
}

// Only the last path component is checked for a dot, and both '/' and '\\' count as separators:
// "/srv/plant.d/MAIN" still gets .ini.
TEST(IniFile, AppendsIniToANameWithoutADot) {
    const std::pair<const char*, const char*> cases[] = {
        {"MAIN", "MAIN.ini"},
        {"MAIN.INI", "MAIN.INI"},
        {"plant.cfg", "plant.cfg"},
        {"/srv/plant.d/MAIN", "/srv/plant.d/MAIN.ini"},
        {".\\conf.d\\MAIN", ".\\conf.d\\MAIN.ini"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IniFile::withIniExtension(in), out) << in;
}

TEST(IniFile, WritesAtomicallyAndLeavesNothingBehind) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    IniFile f(d + "/MAIN");
    EXPECT_EQ(f.path(), d + "/MAIN.ini");
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.readString("A", "k", "dflt"), "dflt");

    // The first write creates the file with CRLF lines; the second adds section B after a blank
    // line, as the expected bytes show.
    ASSERT_TRUE(f.writeString("A", "k", "1"));
    ASSERT_TRUE(f.writeString("B", "j", "2"));
    EXPECT_EQ(readFile(f.path()), "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n");
    // Another station's edit is seen by the next call.
    writeFile(f.path(), "[A]\nk=changed\n");
    EXPECT_EQ(f.readString("a", "K", ""), "changed");

    // The directory started empty, so exactly one entry means only MAIN.ini exists.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d))
        ++files;
    EXPECT_EQ(files, 1); // no temporary file left
}

TEST(IniFile, KeepsModeAndWritesThroughALink) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    writeFile(d + "/real.ini", "[A]\nk=1\n");
    ::chmod((d + "/real.ini").c_str(), 0640);
    std::filesystem::create_symlink(d + "/real.ini", d + "/link.ini");

    // The write must reach the link's target without turning the link into a regular file, and the
    // target's permission bits 0640 must survive the rewrite.
    IniFile f(d + "/link.ini");
    ASSERT_TRUE(f.writeString("A", "k", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(d + "/link.ini"));
    EXPECT_EQ(readFile(d + "/real.ini"), "[A]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat((d + "/real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(IniFile, ReadOnlyFileIsLeftAlone) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/MAIN.INI";
    writeFile(path, "[A]\nk=1\n");
    ::chmod(path.c_str(), 0444);
    IniFile f(path);
    // With mode 0444 the write must report failure and leave the content untouched.
    EXPECT_FALSE(f.writeString("A", "k", "2"));
    EXPECT_EQ(readFile(path), "[A]\nk=1\n");
}

TEST(IniFile, FailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/MAIN.INI";
    // The old file is 8 + 12 + 2000 + 2 = 2022 bytes. With Name set to 500 x's it would be 2517,
    // both above the child's 1000-byte limit, so writing the new content fails partway.
    const std::string before = "[Data]\r\nName=Plant\r\n" + std::string(2000, ';') + "\r\n";
    writeFile(path, before);
    // A child whose files may not grow past 1000 bytes: the new content
    // cannot be written in full.
    const pid_t child = bp::test::startStation([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {
            1000, 1000
        };
        ::setrlimit(RLIMIT_FSIZE, &rl);
        IniFile f(path);
        // The exit status carries the result: 1 if the write claimed success, 0 if it reported
        // failure.
        return f.writeString("Data", "Name", std::string(500, 'x')) ? 1 : 0;
    });
    ASSERT_GE(child, 0);
    EXPECT_EQ(bp::test::stationExit(child), 0) << "the write must report failure";
    EXPECT_EQ(readFile(path), before);
    int files = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(dir.path().toStdString()))
        ++files;
    EXPECT_EQ(files, 1);
}
