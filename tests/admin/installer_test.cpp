/*
 * Tests of createInstallation, each building an installation in a subfolder of a fresh temporary
 * directory and reading it back through the same table catalogue and xbase work areas the program
 * uses. The tests check the settings file, the folders, every stored table's structure and index,
 * the counter and administrator rows, and the demonstration data with its formula, unit, user and
 * report contents. They also check that an existing installation is refused unless forced, and
 * that random administrator passwords differ. Two tests run built programs found through
 * BP_BINARY_DIR: xbtool verifies the written indexes, and the admin program prints the password it
 * stored.
 */
#include "installer.h"

#include "data/inifile.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/tables.h"
#include "masterdata/codeedit.h"
#include "platform/cp874.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/workspace.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace bp {
namespace {

namespace fs = std::filesystem;

// Joins the installation root with the table's file, taking the executable folder or the table
// folder by the definition's dir.
std::string tablePath(const fs::path& base, TableId id) {
    const TableDef& def = tableDef(id);
    const std::string dir = def.dir == DataDir::Exe ? kExeDir : kTableDir;
    return (base / realPath(dir, def.file)).string();
}

// Opens a table of an installation with its index attached from disk.
struct Opened {
    // The workspace owns the work area, so area is only valid while this Opened object lives.
    xbase::Workspace ws;
    xbase::WorkArea* area = nullptr;
    // area stays null when the table cannot be opened; an index is attached only when the
    // definition has one, and it is read from the .ntx file beside the table.
    Opened(const fs::path& base, TableId id) {
        const TableDef& def = tableDef(id);
        area = ws.use(tablePath(base, id), def.alias);
        if (area && def.hasIndex())
            area->addIndex(tablePath(base, id), keyFunction(ws, def.indexKey, *area));
    }
    std::string text(const char* field) const {
        return xbase::trimRight(area->get(area->fieldIndex(field)).str());
    }
    double num(const char* field) const { return area->get(area->fieldIndex(field)).num(); }
    // Walks from the top in the area's current order, which is key order once an index is
    // attached, and collects the right-trimmed CODE of each row.
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        for (area->goTop(); !area->eof(); area->skip())
            out.push_back(text("CODE"));
        return out;
    }
};

// base is the "plant" subfolder, so each test starts with nothing there; QTemporaryDir removes
// everything when the fixture ends.
class Installation : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    fs::path base() const { return fs::path(tmp.path().toStdString()) / "plant"; }
    // Arguments are in the order folder, demo, force and password; the default password lets tests
    // check its stored form.
    InstallResult make(bool demo, bool force = false, std::string pw = "secret") {
        return createInstallation({base().string(), demo, force, std::move(pw)});
    }
};

TEST_F(Installation, EmptyInstallationHasEveryTableConsecAndAdmin) {
    const InstallResult r = make(false);
    ASSERT_TRUE(r.ok) << r.message;
    // The returned password is the upper-cased form of the "secret" that was given.
    EXPECT_EQ(r.adminPassword, "SECRET");

    IniFile ini((base() / "MAIN.INI").string());
    EXPECT_EQ(ini.readString("Path", "Table", ""), kTableDir);
    EXPECT_EQ(ini.readString("Path", "Exe", ""), kExeDir);
    EXPECT_EQ(ini.readString("Path", "Work", ""), kWorkDir);
    EXPECT_EQ(ini.readString("Formula", "LOCK", ""), "1");
    EXPECT_TRUE(fs::is_directory(base() / "WORK"));
    EXPECT_TRUE(fs::is_directory(base() / "BACKUP"));

    for (const TableDef* def : storedTables()) {
        SCOPED_TRACE(def->file);
        Opened t(base(), def->id);
        ASSERT_NE(t.area, nullptr);
        EXPECT_EQ(t.area->fields(), def->fields);
        if (def->hasIndex()) {
            EXPECT_TRUE(existsNoCase(tablePath(base(), def->id) + ".ntx"));
        }
        const std::uint32_t rows = t.area->recCount();
        // Only the counter table and the user list get a row in an empty installation: counter 1
        // and the ADMIN user.
        if (def->id == TableId::Consec || def->id == TableId::Userlist)
            EXPECT_EQ(rows, 1u);
        else
            EXPECT_EQ(rows, 0u);
    }

    Opened consec(base(), TableId::Consec);
    consec.area->go(1);
    EXPECT_EQ(consec.num("CSNO"), 1);

    Opened users(base(), TableId::Userlist);
    ASSERT_TRUE(users.area->seek(xbase::Value::text("ADMIN")));
    EXPECT_EQ(decipherPassword(users.area->get(users.area->fieldIndex("PASS_W")).str()), "SECRET");
    const std::string rights = users.area->get(users.area->fieldIndex("TRUSTEE")).str();
    // ADMIN gets level 6 at every rights position from 1 to kRightsInUse.
    for (int p = 1; p <= kRightsInUse; ++p)
        EXPECT_EQ(rightsLevel(rights, p), 6) << "position " << p;

    for (const char* f : {"Ticket.txt", "Barcode.txt", "DocFile.txt"})
        EXPECT_TRUE(fs::exists(base() / "DATA" / f)) << f;
}

TEST_F(Installation, ExistingInstallationIsKeptUnlessForced) {
    // The demo installation leaves 12 formulas, so a count of 0 after the forced run shows the
    // tables were recreated empty.
    ASSERT_TRUE(make(true).ok);
    const InstallResult again = make(false, false, "other");
    EXPECT_FALSE(again.ok);
    {
        Opened formulas(base(), TableId::Formula);
        EXPECT_EQ(formulas.area->recCount(), 12u); // the data were not touched
    }
    const InstallResult forced = make(false, true, "other");
    ASSERT_TRUE(forced.ok) << forced.message;
    Opened formulas(base(), TableId::Formula);
    EXPECT_EQ(formulas.area->recCount(), 0u);
}

TEST_F(Installation, RandomAdminPasswordsDiffer) {
    // An empty password asks for a random one: six characters with no spaces, and a different one
    // for each installation.
    const InstallResult a = createInstallation({(base() / "a").string(), false, false, {}});
    const InstallResult b = createInstallation({(base() / "b").string(), false, false, {}});
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.adminPassword.size(), 6u);
    EXPECT_EQ(a.adminPassword.find(' '), std::string::npos);
    EXPECT_NE(a.adminPassword, b.adminPassword);
}

TEST_F(Installation, DemonstrationData) {
    const InstallResult r = make(true);
    ASSERT_TRUE(r.ok) << r.message;
    // The demo settings write LOCK as "0", where the empty installation writes "1".
    EXPECT_EQ(IniFile((base() / "MAIN.INI").string()).readString("Formula", "LOCK", ""), "0");

    Opened raw(base(), TableId::RawMat);
    EXPECT_EQ(raw.codes(), (std::vector<std::string>{"AM", "DAP", "FILLER", "MOP", "UREA"}));
    for (raw.area->goTop(); !raw.area->eof(); raw.area->skip())
        EXPECT_GT(raw.num("COST"), 0) << raw.text("CODE");

    Opened units(base(), TableId::Unit);
    std::map<std::string, double> kg;
    for (units.area->goTop(); !units.area->eof(); units.area->skip())
        kg[units.text("CODE")] = units.num("QTY");
    // Each unit's QTY is its weight in kilograms, so BAG50 maps to 50.
    EXPECT_EQ(kg, (std::map<std::string, double>{{"BAG50", 50}, {"KG", 1}, {"TON", 1000}}));

    Opened companies(base(), TableId::Company);
    EXPECT_GE(companies.area->recCount(), 3u);

    // Every formula is the calculator's: four lines adding up to the capacity,
    // materials known in RAWMAT, no compensation above its line's weight.
    Opened f(base(), TableId::Formula);
    EXPECT_EQ(f.area->recCount(), 12u);
    for (f.area->goTop(); !f.area->eof(); f.area->skip()) {
        SCOPED_TRACE(f.text("CODE"));
        double sum = 0;
        for (int n = 1; n <= 4; ++n) {
            const std::string i = std::to_string(n);
            const double q = f.num(("QTY" + i).c_str());
            sum += q;
            EXPECT_TRUE(raw.area->seek(xbase::Value::text(f.text(("AGG" + i).c_str()))));
            for (const char* c : {"BIG", "FAST", "SLOW"})
                EXPECT_LE(f.num((c + i).c_str()), q);
        }
        // The tolerance absorbs rounding of the stored quantities; for example, 201+330+253+216 =
        // 1000 for formula 151515.
        EXPECT_NEAR(sum, f.num("CAPACITY"), 0.005);
        EXPECT_EQ(f.text("LINK"), "");
        EXPECT_EQ(f.text("UPDATE"), "");
    }
    // The key keeps the trailing spaces of the blank-padded CODE field, which text() trims away on
    // reading.
    ASSERT_TRUE(f.area->seek(xbase::Value::text("151515    ")));
    EXPECT_EQ(f.num("QTY1"), 201);
    EXPECT_EQ(f.num("QTY2"), 330);
    EXPECT_EQ(f.num("QTY3"), 253);
    EXPECT_EQ(f.num("QTY4"), 216);

    Opened users(base(), TableId::Userlist);
    for (const DemoUser& u : demoUsers()) {
        SCOPED_TRACE(u.code);
        ASSERT_TRUE(users.area->seek(xbase::Value::text(u.code)));
        EXPECT_EQ(users.text("NAME"), cp874(u.name));
        EXPECT_EQ(decipherPassword(users.area->get(users.area->fieldIndex("PASS_W")).str()),
                  normalizePassword(u.password));
        EXPECT_EQ(users.text("TRUSTEE").substr(0, kRightsInUse), u.rights);
    }

    // Every listed report has its definition file, with the parameters a
    // report needs, in the table folder.
    Opened reports(base(), TableId::RepList);
    EXPECT_GE(reports.area->recCount(), 3u);
    for (const std::string& code : reports.codes()) {
        std::ifstream in(base() / "DATA" / (code + ".txt"), std::ios::binary);
        ASSERT_TRUE(in) << code;
        std::stringstream text;
        text << in.rdbuf();
        for (const char* key : {"I,FILES ", "I,FORMS ", "I,INDEX ", "I,GROUP ", "I,BLOCK "})
            EXPECT_NE(text.str().find(key), std::string::npos) << code << " " << key;
    }
}

// Runs a command; its exit status and what it printed.
std::pair<int, std::string> runCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return {-1, out};
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    return {pclose(p), out};
}

TEST_F(Installation, IndexesVerifyWithXbtool) {
    // The test cannot run at all without the build folder, so a missing variable fails it; only a
    // missing tool skips it.
    const char* bin = std::getenv("BP_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string xbtool = std::string(bin) + "/tools/xbtool/xbtool";
    if (!fs::exists(xbtool))
        GTEST_SKIP() << "xbtool not built";
    ASSERT_TRUE(make(true).ok);
    for (const TableDef* def : storedTables()) {
        if (!def->hasIndex())
            continue;
        const std::string path = tablePath(base(), def->id);
        const auto [status, out] =
            runCommand(xbtool + " verify '" + path + "' '" + findExisting(path + ".ntx") + "'");
        EXPECT_EQ(status, 0) << def->file << "\n" << out;
    }
}

// Only standard output is read on the first run, and the six characters after "password " (9
// characters long) are taken as the printed password.
TEST(AdminProgram, NewPrintsThePasswordThatWasStored) {
    QTemporaryDir tmp;
    const char* bin = std::getenv("BP_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string dir = tmp.path().toStdString() + "/inst";
    const std::string cmd = std::string(bin) + "/tools/admin/blendplant-admin new '" + dir + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    ASSERT_EQ(pclose(p), 0) << out;
    const auto at = out.find("password ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string printed = out.substr(at + 9, 6);

    Opened users(dir, TableId::Userlist);
    ASSERT_TRUE(users.area->seek(xbase::Value::text("ADMIN")));
    EXPECT_EQ(decipherPassword(users.area->get(users.area->fieldIndex("PASS_W")).str()), printed);

    // A second "new" on the same folder refuses and says why.
    const std::string again = cmd + " 2>&1";
    FILE* q = popen(again.c_str(), "r");
    std::string err;
    while (fgets(buf, sizeof buf, q))
        err += buf;
    EXPECT_NE(pclose(q), 0);
    EXPECT_NE(err.find("already exists"), std::string::npos) << err;
}

} // namespace
} // namespace bp
