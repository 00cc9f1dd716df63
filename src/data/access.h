#pragma once
// The helpers through which every screen opens tables, locks and appends rows,
// and takes work record numbers and record and line keys. Several stations
// share the data directories; the engine's opens and locks answer at once, and
// the retry loops here wait (pausing between attempts, without limit for 0 seconds).

#include "data/tables.h"
#include "xbase/workspace.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bp {

class Clock;
class Prompts;
struct Settings;

/// The pause between two attempts of a lock, append or open that another
/// station refused.
constexpr int kRetryPauseMs = 10;

/// Retries `attempt` until it succeeds, pausing kRetryPauseMs on `clock`
/// between attempts: the wait without limit of every writer for a row lock or
/// an append.
void waitUntil(const Clock& clock, const std::function<bool()>& attempt);

/// One station's table access. Holds references to the workspace, the prompts
/// that show OPEN's messages and the clock that times the retry limits and
/// pauses kRetryPauseMs between two attempts; all three must outlive it. Keeps no state between
/// calls beyond its settings.
class TableAccess final {
public:
    TableAccess(xbase::Workspace& ws, Prompts& prompts, const Clock& clock);
    TableAccess(const TableAccess&) = delete;
    TableAccess& operator=(const TableAccess&) = delete;

    /// The time OPEN and CONSEC keep retrying a refused open (10 s).
    void setOpenLimit(double seconds) { openLimit_ = seconds; }
    double openLimit() const { return openLimit_; }
    /// Source of integers 0..65535 for the record and line keys.
    void setRandom(std::function<unsigned()> random) { random_ = std::move(random); }

    xbase::Workspace& workspace() { return ws_; }
    const Clock& clock() const { return clock_; }

    /// Opens `file` (path without extension, either separator) under `alias`
    /// (default: the file name) shared or exclusive, retrying a refused open
    /// until `seconds` have passed since the first attempt; 0 means without
    /// limit. Shows nothing. True when the table is open and selected.
    bool NET_USE(std::string_view file, bool exclusive, double seconds,
                 std::string_view alias = {});

    /// Opens a stored table with its one index: closes `alias` (default: the
    /// file name) when open; reports a missing table ("ไม่พบแฟ้ม ") or one that
    /// stays refused for the open limit ("ไม่สามารถเปิดแฟ้ม "), followed by the
    /// display name and titled "ส่วนการเปิดแฟ้ม"; builds the index from `key`
    /// when its file is missing or the table was opened exclusively, otherwise
    /// attaches it. Releases all locks and leaves the area selected.
    /// `dir` is a directory setting in its Windows spelling.
    bool OPEN(std::string_view dir, std::string_view file, const std::string& key, bool exclusive,
              std::string_view displayName, std::string_view indexName,
              std::string_view alias = {});
    /// OPEN of a catalogue table with its directory, key, alias and names.
    bool OPEN(const TableDef& table, const Settings& settings, bool exclusive = false);

    /// Opening a screen's tables: closes all, then OPENs each table shared in
    /// the order given, stopping at the first that fails (its message shown).
    bool openTables(const Settings& settings, std::initializer_list<TableId> tables);

    /// Locks the current row / the whole table / appends a blank row (which
    /// becomes current), retrying until `seconds` have passed; 0 waits without
    /// limit. False when there is no selected area or the limit ran out.
    bool REC_LOCK(double seconds);
    bool FIL_LOCK(double seconds);
    bool ADD_REC(double seconds);

    /// Soft-seeks past every key beginning with `prefix` in the selected area
    /// (the prefix with its last byte raised by one); an empty prefix, or one
    /// of bytes 0xFF only, goes to end of file. Always true.
    bool E_SEEK(std::string_view prefix);

    /// The work record number from row 1 of consec in `dir` (CDRV1) as its
    /// last ten digits. Mode "W" also stores the next number: number + 1, or
    /// the counter + 1 when number is 0. consec is opened exclusively for the
    /// moment of the call; when it cannot be opened the result is "0000000000"
    /// and nothing is stored. Leaves the area wdata selected.
    std::string CONSEC(std::string_view dir, std::string_view mode, double number = 0);

    /// A new record key unique among the order lines (seeked in the area
    /// DETAIL); keeps DETAIL's row and leaves the area wdata selected.
    std::string INDENT();
    /// A new line key unique within the work record `recordKey` (seeked in the
    /// area BATCHING); keeps BATCHING's row and leaves the area detail selected.
    std::string INDENT2(std::string_view recordKey);

    /// The 24-byte key layout: date YYYYMMDD, time hhmmss, ten random characters.
    std::string makeKey();

private:
    bool retry(double seconds, const std::function<bool()>& attempt);
    bool uniqueKey(std::string_view areaAlias, std::string_view prefix, std::string& key);

    xbase::Workspace& ws_;
    Prompts& prompts_;
    const Clock& clock_;
    double openLimit_ = 10;
    std::function<unsigned()> random_;
};

/// Closes every table when a screen ends, however it ends (no table stays
/// open between screens).
class TablesClosedOnExit final {
public:
    explicit TablesClosedOnExit(xbase::Workspace& ws) : ws_(ws) {}
    ~TablesClosedOnExit() { ws_.closeAll(); }
    TablesClosedOnExit(const TablesClosedOnExit&) = delete;
    TablesClosedOnExit& operator=(const TablesClosedOnExit&) = delete;

private:
    xbase::Workspace& ws_;
};

} // namespace bp
