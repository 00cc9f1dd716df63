/*
 * Checks the table catalogue against the xbase field rules and against the field widths and index
 * keys the rest of the program depends on. catalogue() lists every TableDef; tableDef,
 * findStoredTable and codeTable look one up by id, stored name or number. path and fileFor turn a
 * definition into a file location from the settings' directory strings and a user code. realPath
 * converts backslash-style directory settings into POSIX paths. The last tests create tables on
 * disk and build index keys either with the built-in key functions or with the installed
 * expression compiler, which must give the same bytes.
 */
#include "data/paths.h"
#include "data/settings.h"
#include "data/tables.h"
#include "xbase/dates.h"
#include "xbase/error.h"
#include "xbase/expr.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace bp;

// Each definition must be found again by its own id. Field names are unique and up to 10
// upper-case letters, digits or underscores, and types are one of C, N, D, L, M. Widths are at
// most 254 for C and 19 otherwise, and dates are exactly 8 wide.
TEST(Tables, EveryTableHasValidUniqueFields) {
    for (const TableDef& t : catalogue()) {
        SCOPED_TRACE(t.file);
        EXPECT_EQ(&tableDef(t.id), &t);
        ASSERT_FALSE(t.fields.empty());
        std::set<std::string> names;
        // The record size is one byte for the deletion flag plus every field width, and it must
        // stay below 4000.
        int recordSize = 1; // deletion flag
        for (const auto& f : t.fields) {
            EXPECT_TRUE(names.insert(f.name).second) << "duplicate " << f.name;
            EXPECT_LE(f.name.size(), 10u) << f.name;
            for (const char c : f.name)
                EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << f.name;
            EXPECT_NE(std::string("CNDLM").find(f.type), std::string::npos) << f.name;
            EXPECT_GT(f.width, 0) << f.name;
            EXPECT_LE(f.width, f.type == 'C' ? 254 : 19) << f.name;
            if (f.type == 'D') {
                EXPECT_EQ(f.width, 8) << f.name;
            }
            if (f.type == 'N' && f.decimals > 0) {
                // Decimals of at most width minus 2 leave room for the point and at least one
                // integer digit; a 5-wide field may hold up to 3 decimals.
                EXPECT_LE(f.decimals, f.width - 2) << f.name;
            }
            recordSize += f.width;
        }
        EXPECT_LT(recordSize, 4000);
    }
}

// Each case pins one field's whole definition through FieldDef equality, so a change of type,
// width or decimals fails.
TEST(Tables, WidthsTheSystemReliesOn) {
    struct Case {
        TableId table;
        const char* field;
        char type;
        int width, decimals;
    } cases[] = {
        {TableId::Company, "CODE", 'C', 10, 0},     {TableId::RawMat, "CODE", 'C', 10, 0},
        {TableId::Formula, "AGG4", 'C', 10, 0},     {TableId::Formula, "UPDATE", 'C', 16, 0},
        {TableId::Formula, "QTY1", 'N', 10, 2},     {TableId::Formula, "FEED3", 'N', 5, 1},
        {TableId::Userlist, "CODE", 'C', 6, 0},     {TableId::Userlist, "PASS_W", 'C', 6, 0},
        {TableId::Userlist, "TRUSTEE", 'C', 42, 0}, {TableId::WData, "NUMBER", 'C', 10, 0},
        {TableId::WData, "TIME", 'C', 8, 0},        {TableId::WData, "INDENT", 'C', 24, 0},
        {TableId::WData, "PRINT", 'N', 2, 0},       {TableId::WData, "DATE", 'D', 8, 0},
        {TableId::Detail, "INDENT2", 'C', 24, 0},   {TableId::Detail, "QUANTITY", 'N', 10, 2},
        {TableId::Detail, "COST4", 'N', 10, 2},     {TableId::Detail, "STAT", 'C', 1, 0},
        {TableId::Batching, "ITEM", 'C', 4, 0},     {TableId::Batching, "ACTUAL4", 'N', 10, 2},
        {TableId::Batching, "DOC_DATE", 'D', 8, 0}, {TableId::LayoutWork, "CODE", 'C', 200, 0},
        {TableId::ReportWork, "CODE", 'C', 200, 0}, {TableId::ReportData, "WORKTIME", 'C', 8, 0},
    };
    for (const auto& c : cases) {
        const TableDef& t = tableDef(c.table);
        // fieldIndex returns a negative number for a missing name, so the ASSERT stops the case
        // before the vector is indexed.
        const int i = t.fieldIndex(c.field);
        ASSERT_GE(i, 0) << t.file << "." << c.field;
        const auto& f = t.fields[static_cast<size_t>(i)];
        EXPECT_EQ(f, (xbase::FieldDef{c.field, c.type, c.width, c.decimals})) << t.file;
    }
    // Enough digits for an eleven-digit counter.
    EXPECT_GE(tableDef(TableId::Consec).fields.at(0).width, 11);
}

// Fourteen fixed fields come first, then AGG, TARGET, ACTUAL and COST for each number 1 to 4
// (AGG1, TARGET1, ACTUAL1, COST1, AGG2, ...), then STAT: 14 + 16 + 1 = 31 fields.
TEST(Tables, ReportDataFieldsAreInTheirFixedOrder) {
    std::vector<std::string> want = {"NUMBER",   "INDENT",  "INDENT2",  "ITEM",    "DATE",
                                     "TIME",     "COMPANY", "FORMULA",  "QTY",     "UNIT",
                                     "QUANTITY", "STAFF",   "WORKDATE", "WORKTIME"};
    for (const char* n : {"1", "2", "3", "4"})
        for (const char* s : {"AGG", "TARGET", "ACTUAL", "COST"})
            want.push_back(std::string(s) + n);
    want.push_back("STAT");
    std::vector<std::string> got;
    for (const auto& f : tableDef(TableId::ReportData).fields)
        got.push_back(f.name);
    EXPECT_EQ(got, want);
}

TEST(Tables, IndexKeysNameCharacterAndDateFields) {
    // Every key term names a field of its own table with the right type, and the
    // record keys lead the work data keys.
    for (const TableDef& t : catalogue()) {
        if (!t.hasIndex())
            continue;
        SCOPED_TRACE(t.file);
        std::string key = t.indexKey;
        size_t pos = 0;
        // The key is split on '+'. After the last term pos becomes size + 1, which ends the loop.
        while (pos <= key.size()) {
            size_t end = key.find('+', pos);
            if (end == std::string::npos)
                end = key.size();
            std::string term = key.substr(pos, end - pos);
            char type = 'C';
            if (term.rfind("DTOS(", 0) == 0) {
                // substr(5, size - 6) strips "DTOS(" and the closing ')'. The split allows no
                // blanks, so for "DTOS(DATE)+TIME+NUMBER" the terms are DATE (D), TIME (C) and
                // NUMBER (C).
                term = term.substr(5, term.size() - 6);
                type = 'D';
            }
            const int i = t.fieldIndex(term);
            ASSERT_GE(i, 0) << term;
            EXPECT_EQ(t.fields[static_cast<size_t>(i)].type, type) << term;
            pos = end + 1;
        }
    }
    EXPECT_EQ(tableDef(TableId::Detail).indexKey, "INDENT+INDENT2");
    EXPECT_EQ(tableDef(TableId::Batching).indexKey, "INDENT+INDENT2+ITEM");
    EXPECT_EQ(tableDef(TableId::WData).indexKey, "DTOS(DATE)+TIME+NUMBER");
    EXPECT_FALSE(tableDef(TableId::Consec).hasIndex());
}

TEST(Tables, LookupsAndPerUserNames) {
    // Stored names match without regard to case. The per-user prefix "P_" and unknown names give
    // null, and codeTable answers only 1 to 6.
    EXPECT_EQ(findStoredTable("userlist"), &tableDef(TableId::Userlist));
    EXPECT_EQ(findStoredTable("Batching"), &tableDef(TableId::Batching));
    EXPECT_EQ(findStoredTable("P_"), nullptr);
    EXPECT_EQ(findStoredTable("NOSUCH"), nullptr);

    const char* codeTables[] = {"COMPANY", "RAWMAT", "FORMULA", "Userlist", "REPLIST", "UNIT"};
    for (int n = 1; n <= 6; ++n) {
        ASSERT_NE(codeTable(n), nullptr);
        EXPECT_EQ(codeTable(n)->file, codeTables[n - 1]);
    }
    EXPECT_EQ(codeTable(0), nullptr);
    EXPECT_EQ(codeTable(7), nullptr);
    EXPECT_EQ(storedTables().size(), 10u);

    Settings s;
    s.CDRV1 = ".\\";
    s.CDRV2 = "DATA\\EXE";
    s.CDRV4 = ".\\WORK\\";
    // Company resolves to the bare file name, WData lands under CDRV2 and the work table under
    // CDRV4, each joined through realPath.
    EXPECT_EQ(tableDef(TableId::Company).path(s), "COMPANY");
    EXPECT_EQ(tableDef(TableId::WData).path(s), "DATA/EXE/WDATA");
    // Two users never share a work table; the user code is trimmed.
    EXPECT_EQ(tableDef(TableId::LayoutWork).path(s, "ADMIN "), "WORK/P_ADMIN");
    EXPECT_EQ(tableDef(TableId::LayoutWork).path(s, "OP1"), "WORK/P_OP1");
    // fileFor puts the user code after the table's prefix for per-user tables ("D_OP1") and leaves
    // shared tables unchanged.
    EXPECT_EQ(tableDef(TableId::ReportData).fileFor("OP1"), "D_OP1");
    EXPECT_EQ(tableDef(TableId::Company).fileFor("OP1"), "COMPANY");
}

// Backslashes become slashes, doubled separators collapse, and a leading ".\\" and trailing
// separators are dropped; ".\\" with no name gives ".", while ".." and drive letters stay.
TEST(Paths, SettingsSpellingBecomesARealPath) {
    struct Case {
        const char* dir;
        const char* name;
        const char* want;
    } cases[] = {
        {".\\", "WDATA", "WDATA"},
        {".\\WORK\\", "P_ADMIN", "WORK/P_ADMIN"},
        {"./WORK/", "P_ADMIN", "WORK/P_ADMIN"},
        {"DATA", "consec", "DATA/consec"},
        {"DATA\\\\", "consec", "DATA/consec"},
        {"/srv/plant\\data\\", "WDATA", "/srv/plant/data/WDATA"},
        {"", "Ticket.txt", "Ticket.txt"},
        {".\\", "", "."},
        {"..\\shared\\", "COMPANY", "../shared/COMPANY"},
        {"A:\\", "BK1", "A:/BK1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(realPath(c.dir, c.name), c.want) << c.dir << " + " << c.name;
}

TEST(TableFiles, WorkTablesAreCreatedInAFreshWorkDirectory) {
    QTemporaryDir dir;
    Settings s;
    // CDRV4 names a WORK directory that does not exist yet, so createTable has to create it before
    // the file; the opened table must then have the catalogue's fields and alias.
    s.CDRV4 = dir.path().toStdString() + "\\WORK\\";
    const TableDef& p = tableDef(TableId::LayoutWork);
    createTable(p, p.path(s, "OP1"));
    xbase::Workspace ws;
    xbase::WorkArea* a = ws.use(p.path(s, "OP1"), p.alias, xbase::OpenMode::Exclusive);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fields(), p.fields);
    EXPECT_EQ(a->alias(), "DocPrn");
}

TEST(TableFiles, KeysComeFromTheInstalledCompilerOrTheBuiltInOnes) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/WDATA";
    createTable(tableDef(TableId::WData), path);
    xbase::Workspace ws;
    xbase::WorkArea* a = ws.use(path, "WDATA", xbase::OpenMode::Exclusive);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->append());
    a->put("NUMBER", xbase::Value::text("0000000042"));
    a->put("DATE", xbase::Value::date(xbase::ctod("09/12/2026")));
    a->put("TIME", xbase::Value::text("08:30:05"));
    a->put("COMPANY", xbase::Value::text("acme"));

    // ctod reads the day first, so DTOS gives "20261209"; TIME and NUMBER follow, for 8 + 8 + 10 =
    // 26 bytes.
    const std::string want = "20261209"
                             "08:30:05"
                             "0000000042";
    xbase::Value key;
    // builtinKey accepts field names and DTOS() of a date field joined by '+', ignoring case and
    // blanks, and returns an empty function for anything else.
    const xbase::KeyFunction builtin = builtinKey("dtos( date ) + time + number", *a);
    ASSERT_TRUE(builtin);
    builtin(*a, key);
    EXPECT_EQ(key.str(), want);
    EXPECT_FALSE(builtinKey("UPPER(COMPANY)", *a));
    EXPECT_FALSE(builtinKey("DATE", *a));         // a date key is not its stored text
    EXPECT_FALSE(builtinKey("NUMBER+PRINT", *a)); // nor is a number

    // Without a compiler an unsupported key reaches the error handler.
    std::vector<int> codes;
    // setErrorHandler returns the previous handler so it can be put back; this one records each
    // error's generic code and returns a default reply.
    auto old = xbase::setErrorHandler([&](const xbase::ErrorRecord& r) {
        codes.push_back(r.genCode);
        return xbase::ErrorReply{};
    });
    // With no compiler installed and no built-in function for UPPER(), keyFunction raises one
    // EG_SYNTAX error and returns an empty function.
    EXPECT_FALSE(keyFunction(ws, "UPPER(COMPANY)", *a));
    xbase::setErrorHandler(old);
    EXPECT_EQ(codes, std::vector<int>{xbase::EG_SYNTAX});

    // With the expression language installed, any key compiles, and the
    // catalogue keys give the same bytes as the built-in functions.
    xbase::Environment env(&ws);
    // Once the compiler is installed on ws, any key expression compiles; UPPER of "acme" in the
    // 10-wide COMPANY field gives "ACME" padded to 10.
    xbase::installKeyCompiler(ws, env);
    xbase::Value upper;
    keyFunction(ws, "UPPER(COMPANY)", *a)(*a, upper);
    EXPECT_EQ(upper.str(), "ACME      ");
    xbase::Value compiled;
    keyFunction(ws, tableDef(TableId::WData).indexKey, *a)(*a, compiled);
    EXPECT_EQ(compiled.str(), want);
}
