#pragma once
// The table engine's public interface: work areas over dBASE III tables
// (.dbf, memos in .dbt) with single-key .ntx B-tree indexes, shared by
// several stations.
//
// Contract (the rest of the system is written against it):
// - Paths are given without extension ("DIR/BATCHING"); files are found
//   without regard to case and created in the spelling given.
// - Expected failures (refused open, lock not granted, append refused) return
//   false / nullptr and set the area's or workspace's failure flag (netErr()).
// - Real errors (missing file, damaged file that cannot be read, unknown field)
//   go through xbase::raiseError (error.h).
// - Text is code page 874 bytes; character fields are blank-padded.

#include "value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

/// One field of a table's structure. Names are upper case, at most 10 bytes.
struct FieldDef {
    std::string name;
    char type = 'C'; // C, N, D, L, M
    int width = 0;
    int decimals = 0;
    bool operator==(const FieldDef&) const = default;
};

class WorkArea;

/// Computes the key value of the area's current record. The engine encodes it
/// the way .ntx does (text as is, numbers as the family's numeric key, dates as
/// DTOS). The area may be positioned on a record buffer the engine is scanning;
/// the function must only read the area's fields.
using KeyFunction = std::function<void(const WorkArea& area, Value& out)>;

/// Compiles a key expression for an area; installed once by the expression
/// language so that indexes opened from disk can be evaluated.
using KeyCompiler = std::function<KeyFunction(const std::string& expression, const WorkArea& area)>;

/// Predicate and action over the current record for the bulk operations.
using RecordPredicate = std::function<bool(WorkArea& area)>;
using RecordAction = std::function<void(WorkArea& area)>;

enum class OpenMode { Shared, Exclusive };

/// Today's date, for the date of last update in the headers of the tables
/// written. Empty means the system's date.
using TodayFunction = std::function<DayNumber()>;

/// One open table with its attached indexes.
class WorkArea {
public:
    virtual ~WorkArea() = default;

    virtual const std::string& alias() const = 0;
    virtual const std::string& path() const = 0; // without extension
    virtual bool shared() const = 0;

    // Structure.
    virtual const std::vector<FieldDef>& fields() const = 0;
    int fieldCount() const { return static_cast<int>(fields().size()); }
    /// Field index by name (case-insensitive), -1 when absent.
    virtual int fieldIndex(std::string_view name) const = 0;

    // Navigation. In index order when an index controls the area.
    virtual void goTop() = 0;
    virtual void goBottom() = 0;
    virtual void go(std::uint32_t recno) = 0;
    virtual void skip(long n = 1) = 0;
    /// Seeks the key in the controlling index. Text keys compare as prefixes.
    /// Soft: when absent, lands on the next higher key (EOF when none).
    virtual bool seek(const Value& key, bool soft = false) = 0;
    virtual bool found() const = 0;
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    virtual std::uint32_t recNo() const = 0;
    /// Number of records in the table (re-read when another station appended).
    virtual std::uint32_t recCount() = 0;
    /// 1-based position of the current record in index order (recno without index).
    virtual std::uint32_t keyNo() = 0;

    // Fields of the current record (blank values at EOF).
    virtual Value get(int field) const = 0;
    Value get(std::string_view name) const;
    /// Raw stored bytes of a field of the current record.
    virtual std::string_view raw(int field) const = 0;
    /// Replaces a field (memo fields write the .dbt); keeps every index true.
    virtual void put(int field, const Value& v) = 0;
    void put(std::string_view name, const Value& v);

    virtual bool deleted() const = 0;
    virtual void setDeleted(bool marked) = 0;

    /// Appends a blank record, locked, and makes it current. False when the
    /// append lock was refused.
    virtual bool append() = 0;
    virtual void commit() = 0;

    // Locks (never wait).
    virtual bool lockRecord() = 0;
    virtual bool lockRecord(std::uint32_t recno) = 0;
    virtual bool lockFile() = 0;
    virtual void unlockAll() = 0;

    // Indexes.
    /// Builds an index file (path without extension) over all records, attaches
    /// it and makes it controlling. The expression text is stored in the file.
    virtual void createIndex(const std::string& path, const std::string& expression,
                             KeyFunction key = {}, bool unique = false) = 0;
    /// Attaches an existing index (key from the installed KeyCompiler unless given).
    virtual void addIndex(const std::string& path, KeyFunction key = {}) = 0;
    /// Attaches an index that must have the given key expression: a file that
    /// is missing, damaged or built on another expression is rebuilt.
    virtual void attachIndex(const std::string& path, const std::string& expression,
                             KeyFunction key = {}) = 0;
    virtual void clearIndexes() = 0;
    /// 0 = natural order, n = n-th attached index.
    virtual void setOrder(int n) = 0;
    virtual int order() const = 0;
    virtual std::string indexKey(int n) const = 0;
    virtual int indexCount() const = 0;
    /// Base name of the n-th attached index file ("" when unknown).
    virtual std::string indexName(int /*n*/) const { return {}; }

    // Relations: whenever this area moves, the child seeks the key.
    virtual void setRelation(WorkArea& child, KeyFunction key, const std::string& expression) = 0;
    virtual void clearRelations() = 0;
    struct RelationInfo {
        std::string expression;
        std::string childAlias;
    };
    /// The relations set on this area, in the order they were set.
    virtual std::vector<RelationInfo> relations() const { return {}; }

    // Bulk work.
    virtual bool locate(const RecordPredicate& cond) = 0;
    virtual void evalFor(const RecordPredicate& cond, const RecordAction& action) = 0;
    virtual void pack() = 0;
    virtual void copyTo(const std::string& path, const RecordPredicate& cond) = 0;
    /// Appends each line of a text file as a record with the line in field 1.
    virtual void appendFromText(const std::string& textFile) = 0;
};

/// The set of open work areas of one session (one station).
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    /// Opens a table under an alias (default: the file's base name, upper case)
    /// and selects it. nullptr with netErr() set when the open was refused.
    WorkArea* use(const std::string& path, const std::string& alias = {},
                  OpenMode mode = OpenMode::Shared);
    bool netErr() const;
    void setNetErr(bool e);

    void close(const std::string& alias);
    void closeAll();
    bool select(const std::string& alias);
    bool isOpen(const std::string& alias) const;
    WorkArea* area(const std::string& alias) const; // nullptr when not open
    WorkArea* selected() const;                     // nullptr when none
    std::vector<WorkArea*> areas() const;           // in opening order

    void commitAll();
    void unlockAll();

    /// Creates a table file (path without extension) from a field list.
    static void create(const std::string& path, const std::vector<FieldDef>& fields,
                       const TodayFunction& today = {});

    /// The date this workspace's tables take as today (the program's clock).
    void setToday(TodayFunction today);

    void setKeyCompiler(KeyCompiler c);
    const KeyCompiler& keyCompiler() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace xbase
