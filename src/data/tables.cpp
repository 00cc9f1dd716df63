/*
 * Builds the table catalogue once and answers lookups on it by id, file name and code-table
 * number. makeCatalogue pushes the definitions in exactly the order of TableId, because tableDef
 * picks a table by its enum value as a vector position. Paths come from joining the directory
 * setting chosen by dirSetting with fileFor's name. The catalogue is a function-local static, so
 * every TableDef pointer or reference handed out stays valid for the rest of the run.
 */
#include "data/tables.h"

#include "data/paths.h"
#include "data/settings.h"
#include "xbase/format.h"
#include "xbase/text.h"

#include <algorithm>

namespace bp {

namespace {

using xbase::FieldDef;

FieldDef C(const char* name, int width) {
    return {name, 'C', width, 0};
}
FieldDef N(const char* name, int width, int decimals = 0) {
    return {name, 'N', width, decimals};
}
// Width 8 is the stored YYYYMMDD form that the built-in DTOS key reads directly.
FieldDef D(const char* name) {
    return {name, 'D', 8, 0};
}

// NAME1..NAME4 of one kind.
void four(std::vector<FieldDef>& f, const char* stem, char type, int width, int decimals) {
    // Appends stem1..stem4 with identical type and size, e.g. AGG1..AGG4 as C(10).
    for (int i = 1; i <= 4; ++i)
        f.push_back({std::string(stem) + std::to_string(i), type, width, decimals});
}

std::vector<TableDef> makeCatalogue() {
    std::vector<TableDef> t;

    // The last two values are perUser and codeTableNumber. The code numbers here (1, 2, 3, 6, 4,
    // 5) follow the numbering of codeTable, not the push order.
    t.push_back({TableId::Company,
                 "COMPANY",
                 DataDir::Table,
                 "COMPANY",
                 "CODE",
                 {C("CODE", 10), C("NAME", 60), C("ADDR1", 60), C("ADDR2", 60), C("PLACE1", 60),
                  C("PLACE2", 60), C("REMARKS", 60), C("LINK", 1)},
                 false,
                 1});

    t.push_back({TableId::RawMat,
                 "RAWMAT",
                 DataDir::Table,
                 "RAWMAT",
                 "CODE",
                 {C("CODE", 10), C("NAME", 40), N("COST", 12, 2), C("REMARKS", 60), C("LINK", 1)},
                 false,
                 2});

    {
        std::vector<FieldDef> f = {C("CODE", 10),        C("NAME", 40), C("REMARKS", 60),
                                   N("CAPACITY", 10, 2), N("TIME", 5),  N("DISCHARGE", 5)};
        // The order of the pushes is the record layout: the six fixed fields, then AGG1-4, QTY1-4
        // and so on, with UPDATE and LINK last.
        four(f, "AGG", 'C', 10, 0);
        four(f, "QTY", 'N', 10, 2);
        four(f, "BIG", 'N', 10, 2);
        four(f, "FAST", 'N', 10, 2);
        four(f, "SLOW", 'N', 10, 2);
        four(f, "ADJUST", 'N', 10, 2);
        four(f, "FEED", 'N', 5, 1);
        f.push_back(C("UPDATE", 16));
        f.push_back(C("LINK", 1));
        t.push_back({TableId::Formula, "FORMULA", DataDir::Table, "FORMULA", "CODE", f, false, 3});
    }

    t.push_back({TableId::Unit,
                 "UNIT",
                 DataDir::Table,
                 "UNIT",
                 "CODE",
                 {C("CODE", 10), C("NAME", 30), N("QTY", 10, 2), C("LINK", 1)},
                 false,
                 6});

    t.push_back({TableId::Userlist,
                 "Userlist",
                 DataDir::Table,
                 "Userlist",
                 "CODE",
                 {C("CODE", 6), C("NAME", 40), C("PASS_W", 6), C("TRUSTEE", 42)},
                 false,
                 4});

    t.push_back({TableId::RepList,
                 "REPLIST",
                 DataDir::Table,
                 "RepList",
                 "CODE",
                 {C("CODE", 10), C("NAME", 60)},
                 false,
                 5});

    // An empty indexKey makes hasIndex() false, so consec is opened without an index.
    t.push_back(
        {TableId::Consec, "consec", DataDir::Table, "consec", "", {N("CSNO", 12)}, false, 0});

    // Lives under CDRV2 rather than CDRV1, and its key is one that builtinKey handles without a
    // compiler.
    t.push_back({TableId::WData,
                 "WDATA",
                 DataDir::Exe,
                 "WDATA",
                 "DTOS(DATE)+TIME+NUMBER",
                 {C("NUMBER", 10), D("DATE"), C("TIME", 8), C("COMPANY", 10), C("REMARK1", 60),
                  C("REMARK2", 60), C("REMARK3", 60), C("STAFF", 6), C("INDENT", 24), N("PRINT", 2),
                  C("LINK", 1)},
                 false,
                 0});

    {
        std::vector<FieldDef> f = {C("INDENT", 24),     C("INDENT2", 24), D("DATE"),
                                   C("TIME", 8),        C("STAFF", 6),    D("DOC_DATE"),
                                   C("FORMULA", 10),    N("QTY", 10, 2),  C("UNIT", 10),
                                   N("QUANTITY", 10, 2)};
        four(f, "AGG", 'C', 10, 0);
        four(f, "TARGET", 'N', 10, 2);
        four(f, "ACTUAL", 'N', 10, 2);
        four(f, "COST", 'N', 10, 2);
        f.push_back(N("PRICE", 12, 2));
        f.push_back(C("STAT", 1));
        f.push_back(C("LINK", 1));
        t.push_back(
            {TableId::Detail, "DETAIL", DataDir::Exe, "DETAIL", "INDENT+INDENT2", f, false, 0});
    }

    {
        std::vector<FieldDef> f = {C("INDENT", 24), C("INDENT2", 24), C("ITEM", 4),  D("DOC_DATE"),
                                   D("DATE"),       C("TIME", 8),     C("STAFF", 6), C("STAT", 1)};
        four(f, "TARGET", 'N', 10, 2);
        four(f, "ACTUAL", 'N', 10, 2);
        f.push_back(C("LINK", 1));
        t.push_back({TableId::Batching, "BATCHING", DataDir::Exe, "BATCHING", "INDENT+INDENT2+ITEM",
                     f, false, 0});
    }

    // For per-user tables file holds only the prefix; fileFor appends the user code.
    t.push_back(
        {TableId::LayoutWork, "P_", DataDir::Work, "DocPrn", "", {C("CODE", 200)}, true, 0});
    t.push_back(
        {TableId::ReportWork, "R_", DataDir::Work, "RepPrn", "", {C("CODE", 200)}, true, 0});

    {
        std::vector<FieldDef> f = {
            C("NUMBER", 10), C("INDENT", 24), C("INDENT2", 24),     C("ITEM", 4),
            D("DATE"),       C("TIME", 8),    C("COMPANY", 10),     C("FORMULA", 10),
            N("QTY", 10, 2), C("UNIT", 10),   N("QUANTITY", 10, 2), C("STAFF", 6),
            D("WORKDATE"),   C("WORKTIME", 8)};
        // Interleaves each slot's AGG, TARGET, ACTUAL and COST, unlike DETAIL, which groups all
        // AGGs and then all TARGETs.
        for (int i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            f.push_back({"AGG" + n, 'C', 10, 0});
            f.push_back({"TARGET" + n, 'N', 10, 2});
            f.push_back({"ACTUAL" + n, 'N', 10, 2});
            f.push_back({"COST" + n, 'N', 10, 2});
        }
        f.push_back(C("STAT", 1));
        t.push_back({TableId::ReportData, "D_", DataDir::Work, "detail", "", f, true, 0});
    }
    return t;
}

} // namespace

// Work and any value outside the listed cases fall through to CDRV4.
const std::string& dirSetting(const Settings& settings, DataDir dir) {
    switch (dir) {
    case DataDir::Table:
        return settings.CDRV1;
    case DataDir::Exe:
        return settings.CDRV2;
    case DataDir::BackUp:
        return settings.CDRV3;
    case DataDir::Work:
        break;
    }
    return settings.CDRV4;
}

std::string TableDef::fileFor(std::string_view user) const {
    // Example: a user of "AB" followed by blanks gives "P_AB" for LayoutWork and plain "COMPANY"
    // for Company.
    return perUser ? file + xbase::trim(user) : file;
}

std::string TableDef::path(const Settings& settings, std::string_view user) const {
    return realPath(dirSetting(settings, dir), fileFor(user));
}

int TableDef::fieldIndex(std::string_view name) const {
    // Every catalogue field name is upper case, so upper-casing the request makes the match
    // independent of case.
    const std::string want = xbase::upper(name);
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == want)
            return static_cast<int>(i);
    return -1;
}

const std::vector<TableDef>& catalogue() {
    // Built on first use, which C++ guarantees happens only once even with concurrent callers.
    static const std::vector<TableDef> all = makeCatalogue();
    return all;
}

const TableDef& tableDef(TableId id) {
    // Correct only while the push order in makeCatalogue matches TableId.
    return catalogue()[static_cast<size_t>(id)];
}

const TableDef* findStoredTable(std::string_view fileName) {
    const std::string want = xbase::upper(fileName);
    for (const TableDef& t : catalogue())
        if (!t.perUser && xbase::upper(t.file) == want)
            return &t;
    return nullptr;
}

const TableDef* codeTable(int number) {
    for (const TableDef& t : catalogue())
        if (number != 0 && t.codeTableNumber == number)
            return &t;
    return nullptr;
}

std::vector<const TableDef*> storedTables() {
    std::vector<const TableDef*> out;
    for (const TableDef& t : catalogue())
        if (!t.perUser)
            out.push_back(&t);
    return out;
}

} // namespace bp
