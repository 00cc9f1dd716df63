#pragma once
// One work area: a table with its attached indexes, its cursor and its
// locks. Private to the engine: workspace.cpp keeps the areas, area.cpp
// moves, reads and writes, area_index.cpp attaches, builds and repairs the
// indexes.

#include "dbf.h"
#include "error.h"
#include "ntx.h"
#include "workspace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::detail {

inline std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

inline bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

inline std::string baseName(const std::string& path) {
    std::size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

inline ErrorReply report(int gen, const std::string& file, const std::string& what, int os = 0,
                         bool canDefault = true) {
    ErrorRecord r = fileErrorRecord(gen, file, what, os);
    r.canDefault = canDefault;
    return raiseError(r);
}

// The state of one Workspace: its open areas, the selected one, the
// failure flag and the key compiler.
struct AreaSet {
    std::vector<std::unique_ptr<WorkArea>> areas;
    WorkArea* selected = nullptr;
    bool netErr = false;
    KeyCompiler compiler;
    TodayFunction today;
};
class Area final : public WorkArea {
public:
    Area(AreaSet& ws, std::string alias, std::string path, std::unique_ptr<DbfFile> dbf)
        : ws_(ws), alias_(std::move(alias)), path_(std::move(path)), dbf_(std::move(dbf)) {
        buf_.assign(dbf_->recordLength(), ' ');
        blank_ = buf_;
        cur_ = buf_.data();
        goTopNatural();
    }
    ~Area() override {
        try {
            flush();
            dbf_->flush();
        } catch (...) {
        }
        releaseLocks();
    }

    const std::string& alias() const override { return alias_; }
    const std::string& path() const override { return path_; }
    bool shared() const override { return !dbf_->exclusive(); }
    const std::vector<FieldDef>& fields() const override { return dbf_->fields(); }
    int fieldIndex(std::string_view name) const override;

    // --- navigation -------------------------------------------------------

    void goTop() override;
    void goBottom() override;
    void go(std::uint32_t recno) override;
    void skip(long n) override;
    bool seek(const Value& key, bool soft) override;
    bool found() const override { return found_; }
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    std::uint32_t recNo() const override { return recno_; }
    std::uint32_t recCount() override { return dbf_->refreshCount(); }

    std::uint32_t keyNo() override;

    // --- fields -----------------------------------------------------------

    Value get(int field) const override;
    std::string_view raw(int field) const override;
    void put(int field, const Value& v) override;
    bool deleted() const override;
    void setDeleted(bool marked) override;
    bool append() override;
    // Committed means on the disk: table, memo and indexes.
    void commit() override;

    // --- locks ------------------------------------------------------------

    bool lockRecord() override;
    bool lockRecord(std::uint32_t recno) override;
    bool lockFile() override;
    void unlockAll() override;

    // --- indexes ----------------------------------------------------------

    void createIndex(const std::string& path, const std::string& expression, KeyFunction key,
                     bool unique) override;
    void addIndex(const std::string& path, KeyFunction key) override;
    void attachIndex(const std::string& path, const std::string& expression,
                     KeyFunction key) override;
    void clearIndexes() override;
    void setOrder(int n) override;
    int order() const override { return order_; }
    std::string indexKey(int n) const override;
    int indexCount() const override { return static_cast<int>(indexes_.size()); }
    std::string indexName(int n) const override;

    // --- relations --------------------------------------------------------

    void setRelation(WorkArea& child, KeyFunction key, const std::string& expression) override;
    void clearRelations() override { relations_.clear(); }
    std::vector<RelationInfo> relations() const override {
        std::vector<RelationInfo> out;
        for (const Relation& r : relations_)
            out.push_back({r.expr, r.child->alias()});
        return out;
    }
    // Work areas that are closed must not stay related.
    void forget(WorkArea* child);

    // --- bulk work --------------------------------------------------------

    bool locate(const RecordPredicate& cond) override;
    void evalFor(const RecordPredicate& cond, const RecordAction& action) override;
    void pack() override;
    void copyTo(const std::string& path, const RecordPredicate& cond) override;
    void appendFromText(const std::string& textFile) override;

private:
    struct Ix {
        std::unique_ptr<NtxIndex> ntx;
        KeyFunction key;
        std::string path;
    };
    struct Relation {
        WorkArea* child;
        KeyFunction key;
        std::string expr;
    };

    KeyFunction compile(const std::string& expression) const;
    void attach(const std::string& path, const std::string* expression, KeyFunction key);
    // A station killed between writing a row and its key leaves the row
    // outside the index, or under the blank key of its append (or both
    // under its key and the blank one, see NtxIndex's commit). The last
    // rows are looked up (a few seeks) and any missing is put in, under the
    // index lock, or the index rebuilt when the table is ours alone.
    void healTail(std::size_t i);
    static bool sameExpression(const std::string& a, const std::string& b);
    // Keys of every record in record order; keyLen from the first key (or
    // the blank record's when the table is empty) unless given.
    NtxKeys collectKeys(const KeyFunction& key, std::size_t keyLen, int dec, int* decOut);
    std::string keyFor(Ix& ix, const char* record);
    void rebuildIndex(std::size_t i);
    // Runs an index read; a damaged file is rebuilt from its key and the read
    // tried once more.
    template <class F, class G> void withIndex(F&& op, G&& then) {
        const std::size_t i = static_cast<std::size_t>(order_ - 1);
        for (int attempt = 0;; ++attempt) {
            try {
                bool ok = op(*indexes_[i].ntx);
                if (ok && indexes_[i].ntx->recno() > dbf_->count() &&
                    indexes_[i].ntx->recno() > dbf_->refreshCount())
                    throw NtxDamaged("index lists a record past the end of the table");
                then(ok);
                return;
            } catch (const NtxDamaged& e) {
                if (attempt > 0 || !indexes_[i].key) {
                    report(EG_CORRUPTION, indexes_[i].ntx->fileName(), e.what(), 0, true);
                    then(false);
                    return;
                }
                rebuildIndex(i);
            }
        }
    }

    template <class F> void updateIndex(std::size_t i, F&& op) {
        for (int attempt = 0;; ++attempt) {
            try {
                op(*indexes_[i].ntx);
                return;
            } catch (const NtxDamaged& e) {
                if (attempt > 0 || !indexes_[i].key) {
                    report(EG_CORRUPTION, indexes_[i].ntx->fileName(), e.what(), 0, true);
                    return;
                }
                rebuildIndex(i); // the rebuilt index already holds the new key
                return;
            }
        }
    }

    void syncFiles();
    void place(std::uint32_t recno);
    void placeFromIndex(bool ok);
    void toEof();
    void goTopNatural();
    void skipNatural(long n);
    // Puts the index cursor on the current record's entry.
    void syncCursor();
    void skipIndexed(long n);
    void load() const;
    void beginChange();
    // Writes a changed record and moves the index entries whose keys
    // changed. When a write fails the row and the indexes done so far are
    // put back, so that table and indexes agree, and the error goes on.
    void flush();
    // A shared append whose row could not be filled goes again when no other
    // station has appended since: its blank keys, then the row. Exclusive
    // appends are taken back by the caller.
    bool takeBackAppend();
    // One step of putting things back after a failed write; its own failure
    // was reported already and the first error is the one that goes on.
    template <class F> static void quietly(F&& op) {
        try {
            op();
        } catch (const Error&) {
        } catch (const NtxDamaged&) {
        }
    }

    void moved();
    void releaseRecordLocks();
    void releaseLocks();
    AreaSet& ws_;
    std::string alias_;
    std::string path_;
    std::unique_ptr<DbfFile> dbf_;
    std::vector<Ix> indexes_;
    std::vector<Relation> relations_;
    int order_ = 0;

    std::uint32_t recno_ = 0;
    bool eof_ = true;
    bool bof_ = false;
    bool found_ = false;
    bool synced_ = false;

    mutable std::vector<char> buf_;
    mutable const char* cur_ = nullptr;
    mutable bool loaded_ = false;
    std::vector<char> blank_;
    std::vector<char> orig_;
    bool dirty_ = false;
    bool pendingAppend_ = false;    // appended row not yet on disk (exclusive)
    std::uint32_t freshAppend_ = 0; // appended blank row not yet filled (shared)

    std::vector<std::uint32_t> locks_;
    bool fileLocked_ = false;
};

} // namespace xbase::detail
