#pragma once
// The catalogue of the system's tables: file name, directory setting, alias,
// index and fields of every stored table and of the per-user work tables.
// Everything that opens, creates, reindexes, backs up or restores a table
// takes its facts from here. Field widths are listed in docs/tables.md.

#include "xbase/workspace.h"

#include <string>
#include <string_view>
#include <vector>

namespace bp {

struct Settings;

/// The directory settings a table lives in.
enum class DataDir {
    Table,  // CDRV1: code tables, consec, layouts
    Exe,    // CDRV2: work data files
    BackUp, // CDRV3
    Work,   // CDRV4: per-user work tables
};

/// The directory setting's text (Windows spelling) from the settings record.
const std::string& dirSetting(const Settings& settings, DataDir dir);

enum class TableId {
    Company,
    RawMat,
    Formula,
    Unit,
    Userlist,
    RepList,
    Consec,
    WData,
    Detail,
    Batching,
    LayoutWork, // "P_" + user, alias DocPrn
    ReportWork, // "R_" + user, alias RepPrn
    ReportData, // "D_" + user, alias detail
};

/// One table. Per-user tables carry their name prefix in `file`.
struct TableDef {
    TableId id;
    std::string file; // file name without extension, in the system's spelling
    DataDir dir;
    std::string alias;    // alias when opened by OPEN
    std::string indexKey; // key expression of its one index; empty: none or set at run time
    std::vector<xbase::FieldDef> fields;
    bool perUser = false;
    int codeTableNumber = 0; // 1..6 for the code tables, 0 otherwise

    bool hasIndex() const { return !indexKey.empty(); }
    /// File name for a user: the prefix plus the trimmed user code for per-user
    /// tables, the plain file name otherwise.
    std::string fileFor(std::string_view user = {}) const;
    /// Real path without extension (settings directory + file name).
    std::string path(const Settings& settings, std::string_view user = {}) const;
    int fieldIndex(std::string_view name) const; // -1 when absent
};

/// Every table, in the order of TableId.
const std::vector<TableDef>& catalogue();
const TableDef& tableDef(TableId id);
/// The stored table whose file name matches (without regard to case); nullptr
/// for names that are not stored tables.
const TableDef* findStoredTable(std::string_view fileName);
/// Code table by its number (1 COMPANY, 2 RAWMAT, 3 FORMULA, 4 Userlist,
/// 5 REPLIST, 6 UNIT); nullptr outside 1..6.
const TableDef* codeTable(int number);
/// The tables an installation supplies (not the per-user work tables).
std::vector<const TableDef*> storedTables();

/// A key function for a key expression: the workspace's installed key
/// compiler when there is one, else the built-in functions for the catalogue's
/// keys (CODE, DTOS(DATE)+TIME+NUMBER, INDENT+INDENT2, INDENT+INDENT2+ITEM and
/// any "+"-joined list of character fields). Raises an error for other keys
/// while no compiler is installed.
xbase::KeyFunction keyFunction(const xbase::Workspace& ws, const std::string& expression,
                               const xbase::WorkArea& area);
/// The built-in key function alone; empty when the expression is not one of them.
xbase::KeyFunction builtinKey(const std::string& expression, const xbase::WorkArea& area);

/// Creates (or replaces) the table file at a real path without extension,
/// making its directory first when it does not exist.
void createTable(const TableDef& def, const std::string& path);
/// Builds the index file `indexPath` (without extension) on `area` from the key
/// expression, attaching it as the only, controlling index.
void buildIndex(const xbase::Workspace& ws, xbase::WorkArea& area, const std::string& indexPath,
                const std::string& expression);

} // namespace bp
