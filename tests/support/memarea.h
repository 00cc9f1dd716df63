/*
 * Each row is a vector of fixed-width text cells. order_ lists 1-based record numbers in visiting
 * order: natural order, or sorted by the key when a key function exists. keys_ holds each record's
 * key, indexed by record number minus one. Adding rows only sets dirty_, and every navigation
 * calls sync() first, so the order is rebuilt lazily. pos_ indexes order_, and pos_ equal to
 * order_.size() means end of file. MemAreas lets an expression environment find these areas by
 * alias.
 */
#pragma once
// An in-memory work area for tests and benchmarks of code that only needs the
// WorkArea interface: character, numeric, date and logical fields stored as a
// table stores them, one index on a key function (text keys compared as
// prefixes), deletion marks, and counters of how many records were read, so a
// test can show that a list stays lazy.

#include "xbase/dates.h"
#include "xbase/environment.h"
#include "xbase/format.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace bp::test {

class MemArea final : public xbase::WorkArea {
public:
    /// key: the index key of a record (nullptr for natural order only).
    MemArea(std::string alias, std::vector<xbase::FieldDef> fields,
            std::function<std::string(const MemArea&)> key = {})
        : alias_(std::move(alias)), fields_(std::move(fields)), key_(std::move(key)) {}

    /// A table with CODE and NAME fields indexed on CODE.
    static MemArea codeTable(std::string alias = "CODES", int codeWidth = 10, int nameWidth = 30) {
        // The key function reads field 0, CODE, as stored, trailing blanks included.
        MemArea a(std::move(alias), {{"CODE", 'C', codeWidth, 0}, {"NAME", 'C', nameWidth, 0}},
                  [](const MemArea& m) { return m.text(0); });
        return a;
    }

    /// Appends a row of texts (padded to their widths), as a station would.
    void addRow(std::vector<std::string> values, bool deleted = false) {
        Row r;
        r.deleted = deleted;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            // Missing values become blank cells. resize then cuts a long value or pads a short one
            // to the field's width.
            std::string v = i < values.size() ? values[i] : std::string();
            v.resize(static_cast<std::size_t>(fields_[i].width), ' '); // cut or padded
            r.cells.push_back(v);
        }
        rows_.push_back(std::move(r));
        // Only marks the order stale. The next navigation call rebuilds it.
        dirty_ = true;
    }
    /// Appends a row of values, each stored as the field's type keeps it
    /// (text cut or padded to the width, numbers right-aligned with the
    /// field's decimals, dates as YYYYMMDD, logicals as T or F). The area
    /// stays on its record, or on the first when it was empty.
    void addValues(const std::vector<xbase::Value>& values, bool deleted = false) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < fields_.size(); ++i)
            cells.push_back(stored(fields_[i], i < values.size() ? values[i] : xbase::Value()));
        addRow(std::move(cells), deleted);
        reindex();
    }
    /// Appends many rows quickly (for large tables); call reindex() after.
    void reserve(std::size_t n) { rows_.reserve(n); }
    // Rebuilds natural order, then, with a key, stable-sorts it by key so that equal keys keep
    // record order. For example, keys "B", "A", "B" give an order of 2, 1, 3.
    void reindex() {
        order_.resize(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            order_[i] = static_cast<std::uint32_t>(i + 1);
        if (key_) {
            keys_.resize(rows_.size());
            for (std::size_t i = 0; i < rows_.size(); ++i)
                keys_[i] = keyOf(static_cast<std::uint32_t>(i + 1));
            std::stable_sort(
                order_.begin(), order_.end(),
                [this](std::uint32_t a, std::uint32_t b) { return keys_[a - 1] < keys_[b - 1]; });
        }
        dirty_ = false;
    }

    std::string text(int field) const { return std::string(raw(field)); }

    // Test hooks.
    std::size_t reads = 0;    // records positioned on by navigation
    bool refuseLocks = false; // another station holds the record
    int lockAttempts = 0;
    std::vector<std::uint32_t> locked;

    // WorkArea.
    const std::string& alias() const override { return alias_; }
    const std::string& path() const override { return alias_; }
    bool shared() const override { return true; }
    const std::vector<xbase::FieldDef>& fields() const override { return fields_; }
    int fieldIndex(std::string_view name) const override {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (equalNoCase(fields_[i].name, name))
                return static_cast<int>(i);
        return -1;
    }

    void goTop() override { setPos(0, false); }
    void goBottom() override {
        sync();
        // For an empty table this sets position 0, which is already end of file.
        setPos(order_.empty() ? 0 : static_cast<long>(order_.size()) - 1, false);
    }
    void go(std::uint32_t recno) override {
        sync();
        const auto it = std::find(order_.begin(), order_.end(), recno);
        // A record number not in the table leaves the area at end of file.
        setPos(it == order_.end() ? static_cast<long>(order_.size()) : it - order_.begin(), false);
    }
    void skip(long n = 1) override {
        sync();
        const long p = pos_ + n;
        // Moving before the first record stays on it with bof set. Moving past the last is clamped
        // to end of file by setPos.
        if (p < 0) {
            setPos(0, false);
            bof_ = true;
            return;
        }
        setPos(p, false);
    }
    bool seek(const xbase::Value& key, bool soft = false) override {
        sync();
        const std::string& k = key.str();
        // The comparator ignores its value argument and compares only the first k.size()
        // characters of each key against k. Those prefixes stay sorted because the order is sorted
        // by the full key. For example, with keys "AB", "AC", "B", seeking "A" lands at position 0
        // and is found. Seeking "AD" lands at position 2; a soft seek stays there on "B", and a
        // hard seek goes to end of file.
        const auto it = std::lower_bound(order_.begin(), order_.end(), k,
                                         [this, &k](std::uint32_t rec, const std::string&) {
                                             return keys_[rec - 1].substr(0, k.size()) < k;
                                         });
        const long p = it - order_.begin();
        found_ = it != order_.end() && keys_[*it - 1].compare(0, k.size(), k) == 0;
        setPos(found_ || soft ? p : static_cast<long>(order_.size()), found_);
        return found_;
    }
    bool found() const override { return found_; }
    bool eof() const override { return pos_ >= static_cast<long>(order_.size()); }
    bool bof() const override { return bof_; }
    std::uint32_t recNo() const override {
        // At end of file the record number is recCount()+1.
        return eof() ? static_cast<std::uint32_t>(rows_.size() + 1)
                     : order_[static_cast<std::size_t>(pos_)];
    }
    std::uint32_t recCount() override { return static_cast<std::uint32_t>(rows_.size()); }
    std::uint32_t keyNo() override {
        sync();
        // The 1-based place in the current order, or 0 at end of file.
        return eof() ? 0 : static_cast<std::uint32_t>(pos_ + 1);
    }

    xbase::Value get(int field) const override {
        const xbase::FieldDef& f = fields_.at(static_cast<std::size_t>(field));
        const std::string s(raw(field));
        // Blank cells read as 0 for numbers and day 0 for dates.
        const bool blank = s.find_first_not_of(' ') == std::string::npos;
        switch (f.type) {
        case 'N':
            return xbase::Value::number(blank ? 0.0 : std::stod(s), f.width, f.decimals);
        case 'D':
            return xbase::Value::date(blank ? 0 : xbase::stod(s));
        case 'L':
            // Only T, t, Y or y count as true. Anything else is false.
            return xbase::Value::logical(s == "T" || s == "t" || s == "Y" || s == "y");
        default:
            return xbase::Value::text(s);
        }
    }
    std::string_view raw(int field) const override {
        const auto f = static_cast<std::size_t>(field);
        // Set only inside keyOf, so the key function reads the record being keyed.
        if (keyRec_ != 0)
            return rows_[keyRec_ - 1].cells.at(f);
        if (eof()) {
            // Blank cells at end of file live in the mutable blanks_, so the returned view stays
            // valid until the next call.
            blanks_.assign(static_cast<std::size_t>(fields_.at(f).width), ' ');
            return blanks_;
        }
        return rows_[recNo() - 1].cells.at(f);
    }
    void put(int field, const xbase::Value& v) override {
        if (eof())
            throw std::logic_error("put at eof");
        const std::uint32_t rec = recNo();
        rows_[rec - 1].cells[static_cast<std::size_t>(field)] =
            stored(fields_.at(static_cast<std::size_t>(field)), v);
        // A changed key can move the record, so the order is rebuilt and go(rec) follows the
        // record to its new place.
        reindex();
        go(rec);
    }
    bool deleted() const override { return !eof() && rows_[recNo() - 1].deleted; }
    void setDeleted(bool marked) override {
        if (!eof())
            rows_[recNo() - 1].deleted = marked;
    }
    // A blank row is added and ordered, the area moves onto it, and the record is listed as
    // locked.
    bool append() override {
        addRow({});
        reindex();
        go(static_cast<std::uint32_t>(rows_.size()));
        locked.push_back(recNo());
        return true;
    }
    // Nothing is written. Tests read commits to count the calls.
    void commit() override { ++commits; }
    int commits = 0;

    bool lockRecord() override { return lockRecord(recNo()); }
    // Refused attempts are counted too.
    bool lockRecord(std::uint32_t recno) override {
        ++lockAttempts;
        if (refuseLocks)
            return false;
        locked.push_back(recno);
        return true;
    }
    bool lockFile() override { return !refuseLocks; }
    void unlockAll() override { locked.clear(); }

    // Index, relation and bulk operations do nothing here. The area keeps only the single key
    // given at construction.
    void createIndex(const std::string&, const std::string&, xbase::KeyFunction, bool) override {}
    void addIndex(const std::string&, xbase::KeyFunction) override {}
    void attachIndex(const std::string&, const std::string&, xbase::KeyFunction) override {}
    void clearIndexes() override {}
    void setOrder(int) override {}
    int order() const override { return key_ ? 1 : 0; }
    // Reports "CODE" for any key function.
    std::string indexKey(int) const override { return key_ ? "CODE" : ""; }
    int indexCount() const override { return key_ ? 1 : 0; }
    void setRelation(WorkArea&, xbase::KeyFunction, const std::string&) override {}
    void clearRelations() override {}
    bool locate(const xbase::RecordPredicate&) override { return false; }
    void evalFor(const xbase::RecordPredicate&, const xbase::RecordAction&) override {}
    void pack() override {}
    void copyTo(const std::string&, const xbase::RecordPredicate&) override {}
    void appendFromText(const std::string&) override {}

private:
    struct Row {
        std::vector<std::string> cells;
        bool deleted = false;
    };

    static std::string stored(const xbase::FieldDef& f, const xbase::Value& v) {
        std::string s;
        switch (f.type) {
        case 'N':
            s = xbase::strNumber(v.num(), f.width, f.decimals);
            break;
        case 'D':
            // Day 0 is stored as blanks, which get() reads back as day 0.
            s = v.day() == 0 ? std::string() : xbase::dtos(v.day());
            break;
        case 'L':
            s = v.boolean() ? "T" : "F";
            break;
        default:
            s = v.str();
            break;
        }
        // Applied after formatting, so any result longer than the field is cut to its width.
        s.resize(static_cast<std::size_t>(f.width), ' ');
        return s;
    }
    static bool equalNoCase(std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) ==
                          std::toupper(static_cast<unsigned char>(y));
               });
    }
    std::string keyOf(std::uint32_t rec) {
        keyRec_ = rec; // raw() reads this record while the key is made
        std::string k = key_(*this);
        keyRec_ = 0;
        return k;
    }
    void sync() {
        if (dirty_)
            reindex();
    }
    // Positions past the end are clamped to end of file. Every move clears bof, so only skip()
    // before the first record leaves it set.
    void setPos(long p, bool found) {
        sync();
        if (p > static_cast<long>(order_.size()))
            p = static_cast<long>(order_.size());
        pos_ = p;
        found_ = found;
        bof_ = false;
        // reads counts only moves that land on a record.
        if (!eof())
            ++reads;
    }

    std::string alias_;
    std::vector<xbase::FieldDef> fields_;
    std::function<std::string(const MemArea&)> key_;
    std::vector<Row> rows_;
    std::vector<std::uint32_t> order_;
    std::vector<std::string> keys_;
    long pos_ = 0;
    bool bof_ = false;
    bool found_ = false;
    bool dirty_ = false;
    std::uint32_t keyRec_ = 0;
    mutable std::string blanks_;
};

/// Work areas for an expression environment without a workspace: the first
/// added is selected until select() says otherwise.
class MemAreas final : public xbase::AreaSource {
public:
    // The first area added becomes the selected one. Later adds leave the selection alone.
    void add(xbase::WorkArea& a) {
        areas_.push_back(&a);
        if (!selected_)
            selected_ = &a;
    }
    void select(xbase::WorkArea* a) { selected_ = a; }
    xbase::WorkArea* selected() const override { return selected_; }
    // Aliases match without regard to case. An unknown alias gives nullptr.
    xbase::WorkArea* area(std::string_view alias) const override {
        for (xbase::WorkArea* a : areas_)
            if (a->alias().size() == alias.size() &&
                std::equal(alias.begin(), alias.end(), a->alias().begin(), [](char x, char y) {
                    return std::toupper(static_cast<unsigned char>(x)) ==
                           std::toupper(static_cast<unsigned char>(y));
                }))
                return a;
        return nullptr;
    }

private:
    std::vector<xbase::WorkArea*> areas_;
    xbase::WorkArea* selected_ = nullptr;
};

} // namespace bp::test
