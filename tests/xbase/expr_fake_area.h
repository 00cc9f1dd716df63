/*
 * Builds rows from typed values and then answers every read from them. addRow converts each value
 * to its field's type and keeps a parallel raw text form, the way a table stores it. Navigation
 * only moves a record number, and eof and bof are worked out from that number and the row count.
 * Off the table, get and raw return blanks of the field width. Writes, locks, seeks and indexes do
 * nothing and return fixed results. FakeAreas holds pointers to FakeArea objects it does not own,
 * so each area must outlive it; it finds an area by alias without regard to case, and the first
 * area added is selected.
 */
#pragma once
// An in-memory work area for evaluator tests: rows of values, navigation by
// record number, nothing on disk.

#include "xbase/dates.h"
#include "xbase/format.h"
#include "xbase/workspace.h"

#include <string>
#include <vector>

class FakeArea final : public xbase::WorkArea {
public:
    FakeArea(std::string alias, std::vector<xbase::FieldDef> fields)
        : alias_(std::move(alias)), fields_(std::move(fields)) {}

    /// Appends a row; values are stored as a table would hold them (text
    /// blank-padded to the field width, numbers with the field's width).
    void addRow(const std::vector<xbase::Value>& values, bool deleted = false) {
        Row r;
        r.deleted = deleted;
        for (size_t i = 0; i < fields_.size(); ++i) {
            const xbase::FieldDef& f = fields_[i];
            // A short values vector is padded with default Values, so each row always has one
            // entry per field.
            const xbase::Value v = i < values.size() ? values[i] : xbase::Value();
            std::string raw;
            switch (f.type) {
            case 'C': {
                // Text is cut to the width and then padded with blanks: in a C(4) field "ABCDEF"
                // becomes "ABCD" and "AB" becomes "AB  ". The value and the raw form hold the same
                // padded string.
                raw = v.str().substr(0, static_cast<size_t>(f.width));
                raw.resize(static_cast<size_t>(f.width), ' ');
                r.values.push_back(xbase::Value::text(raw));
                break;
            }
            case 'N':
                // Only the raw form goes through strNumber's rounding and star overflow; the Value
                // is built from the unrounded number, together with the field's width and
                // decimals.
                raw = xbase::strNumber(v.num(), f.width, f.decimals);
                r.values.push_back(xbase::Value::number(v.num(), f.width, f.decimals));
                break;
            case 'D':
                raw = xbase::dtos(v.day());
                r.values.push_back(xbase::Value::date(v.day()));
                break;
            case 'L':
                raw = v.boolean() ? "T" : "F";
                r.values.push_back(xbase::Value::logical(v.boolean()));
                break;
            // Types other than C, N, D and L keep the given value unchanged and get an empty raw
            // string.
            default:
                r.values.push_back(v);
                break;
            }
            r.raw.push_back(raw);
        }
        rows_.push_back(std::move(r));
        // The new row becomes the current record, so after addRow recNo() equals the row count.
        recno_ = static_cast<std::uint32_t>(rows_.size());
    }

    const std::string& alias() const override { return alias_; }
    const std::string& path() const override { return alias_; }
    bool shared() const override { return true; }
    const std::vector<xbase::FieldDef>& fields() const override { return fields_; }
    // Only the looked-up name is upper-cased, and only its ASCII letters, so "item" finds a field
    // named ITEM but never one stored as "Item".
    int fieldIndex(std::string_view name) const override {
        for (size_t i = 0; i < fields_.size(); ++i) {
            const std::string& n = fields_[i].name;
            if (n.size() != name.size())
                continue;
            bool same = true;
            for (size_t k = 0; k < n.size() && same; ++k)
                same = n[k] == (name[k] >= 'a' && name[k] <= 'z' ? name[k] - 32 : name[k]);
            if (same)
                return static_cast<int>(i);
        }
        return -1;
    }
    void goTop() override { go(1); }
    void goBottom() override { go(static_cast<std::uint32_t>(rows_.size())); }
    // No clamping: go(0) or a number past the last row leaves the area at eof, and reads then
    // return blanks.
    void go(std::uint32_t recno) override { recno_ = recno; }
    // The sum is worked out as a signed long and then stored as unsigned. From record 1, skip(-1)
    // gives 0, which is both bof and eof.
    void skip(long n) override {
        recno_ = static_cast<std::uint32_t>(static_cast<long>(recno_) + n);
    }
    // The seek never succeeds and never changes found_, so a test controls found() by writing
    // found_ directly.
    bool seek(const xbase::Value&, bool) override { return false; }
    bool found() const override { return found_; }
    // An empty area is always at eof, because recno_ is 0 and both tests fail.
    bool eof() const override { return recno_ < 1 || recno_ > rows_.size(); }
    bool bof() const override { return recno_ < 1; }
    std::uint32_t recNo() const override { return recno_; }
    std::uint32_t recCount() override { return static_cast<std::uint32_t>(rows_.size()); }
    std::uint32_t keyNo() override { return recno_; }
    xbase::Value get(int field) const override {
        if (eof())
            return xbase::Value::text(std::string(static_cast<size_t>(fields_[field].width), ' '));
        return rows_[recno_ - 1].values[static_cast<size_t>(field)];
    }
    std::string_view raw(int field) const override {
        // Off-table views are cut from one shared buffer of 254 blanks, so a width above 254
        // yields only 254 blanks.
        static const std::string blank(254, ' ');
        if (eof())
            return std::string_view(blank).substr(0, static_cast<size_t>(fields_[field].width));
        // The view points into the stored row string, so a later addRow that grows rows_ can move
        // that string and leave the view dangling.
        return rows_[recno_ - 1].raw[static_cast<size_t>(field)];
    }
    void put(int, const xbase::Value&) override {}
    bool deleted() const override { return !eof() && rows_[recno_ - 1].deleted; }
    void setDeleted(bool) override {}
    bool append() override { return false; }
    void commit() override {}
    bool lockRecord() override { return true; }
    bool lockRecord(std::uint32_t) override { return true; }
    bool lockFile() override { return true; }
    void unlockAll() override {}
    void createIndex(const std::string&, const std::string&, xbase::KeyFunction, bool) override {}
    void addIndex(const std::string&, xbase::KeyFunction) override {}
    // Declared without `override` while the engine's interface grows.
    virtual void attachIndex(const std::string&, const std::string&, xbase::KeyFunction) {}
    void clearIndexes() override {}
    void setOrder(int) override {}
    int order() const override { return 0; }
    std::string indexKey(int) const override { return {}; }
    int indexCount() const override { return 0; }
    void setRelation(xbase::WorkArea&, xbase::KeyFunction, const std::string&) override {}
    void clearRelations() override {}
    bool locate(const xbase::RecordPredicate&) override { return false; }
    void evalFor(const xbase::RecordPredicate&, const xbase::RecordAction&) override {}
    void pack() override {}
    void copyTo(const std::string&, const xbase::RecordPredicate&) override {}
    void appendFromText(const std::string&) override {}

    // This is what found() reports. It is public because seek never sets it.
    bool found_ = false;

private:
    // values and raw are parallel vectors, one entry per field, filled together by addRow.
    struct Row {
        std::vector<xbase::Value> values;
        std::vector<std::string> raw;
        bool deleted = false;
    };
    std::string alias_;
    std::vector<xbase::FieldDef> fields_;
    std::vector<Row> rows_;
    // Zero before any row is added, which makes the area both bof and eof.
    std::uint32_t recno_ = 0;
};

#include "xbase/expr.h"

/// Work areas for an Environment without a Workspace: the first added is
/// selected until select() says otherwise.
class FakeAreas final : public xbase::AreaSource {
public:
    // Only the pointer is kept. The first area added is selected, and so is the next one added
    // after select(nullptr).
    void add(FakeArea& a) {
        areas_.push_back(&a);
        if (!selected_)
            selected_ = &a;
    }
    // Any pointer is accepted, including one that was never added, or nullptr.
    void select(FakeArea* a) { selected_ = a; }
    xbase::WorkArea* selected() const override { return selected_; }
    xbase::WorkArea* area(std::string_view alias) const override {
        for (FakeArea* a : areas_) {
            const std::string& n = a->alias();
            if (n.size() != alias.size())
                continue;
            bool same = true;
            for (size_t k = 0; k < n.size() && same; ++k)
                same = (n[k] | 0x20) == (alias[k] | 0x20);
            if (same)
                return a;
        }
        return nullptr;
    }

private:
    std::vector<FakeArea*> areas_;
    FakeArea* selected_ = nullptr;
};
