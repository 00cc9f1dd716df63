/*
 * Describes the five code-table editors as fixed specs and keeps the state of one open editor. The
 * constructor remembers the current record, moves past the last row when adding and loads one
 * value per spec field. The dialog then edits these values, uses codeAcceptable and nameAcceptable
 * as entry checks and calls finish once when it closes. finish writes through storeRow, which
 * appends or goes to the row, then writes the named fields and commits under the record lock.
 */
#include "masterdata/codeedit.h"

#include "data/access.h"
#include "users/rights.h"
#include "xbase/text.h"

#include <algorithm>

namespace bp {

namespace {

using K = EditorField;

// No entry has table 3, so editorSpec(3) gives nullptr. Every entry lists one Code and one Name
// field.
const std::vector<EditorSpec>& specs() {
    static const std::vector<EditorSpec> all = {
        {1,
         "CEDIT01",
         "COMPANY",
         "  เพิ่มข้อมูลรหัสบริษัท",
         "  แก้ไขข้อมูลรหัสบริษัท",
         {{"CODE", "รหัสบริษัท", K::Code},
          {"NAME", "ชื่อบริษัท", K::Name},
          {"ADDR1", "ที่อยู่", K::Text},
          {"ADDR2", "", K::Text},
          {"PLACE1", "สถานที่ส่ง", K::Text},
          {"PLACE2", "", K::Text},
          {"REMARKS", "หมายเหตุ", K::Text}},
         true},
        {2,
         "CEDIT02",
         "RAWMAT",
         "  เพิ่มข้อมูลรหัสวัตถุดิบ",
         "  แก้ไขข้อมูลรหัสวัตถุดิบเดิม",
         {{"CODE", "รหัสวัตถุดิบ", K::Code},
          {"NAME", "ชื่อวัตถุดิบ", K::Name},
          {"COST", "ราคาต้นทุน", K::Number},
          {"REMARKS", "หมายเหตุ", K::Text}},
         true},
        {4,
         "CEDIT04",
         "Userlist",
         "  เพิ่มข้อมูลรหัสพนักงานใหม่",
         "  แก้ไขข้อมูลรหัสพนักงานใหม่",
         {{"CODE", "รหัสพนักงาน", K::Code}, {"NAME", "ชื่อพนักงาน", K::Name}},
         false},
        {5,
         "CEDIT05",
         "RepList",
         "  เพิ่มข้อมูลรหัสรายงานใหม่",
         "  แก้ไขข้อมูลรหัสรายงานเดิม",
         {{"CODE", "รหัสรายงาน", K::Code}, {"NAME", "ชื่อรายงาน", K::Name}},
         false},
        {6,
         "CEDIT06",
         "UNIT",
         "  เพิ่มข้อมูลรหัสหน่วยนับ",
         "  แก้ไขข้อมูลรหัสหน่วยนับ",
         {{"CODE", "รหัสหน่วยนับ", K::Code},
          {"NAME", "ชื่อหน่วยนับ", K::Name},
          {"QTY", "จำนวน(Kg.)", K::Number}},
         true},
    };
    return all;
}

// Empty text or text of only spaces counts as blank.
bool blank(const xbase::Value& v) {
    return v.str().find_first_not_of(' ') == std::string::npos;
}

} // namespace

const EditorSpec* editorSpec(int table) {
    for (const EditorSpec& s : specs())
        if (s.table == table)
            return &s;
    return nullptr;
}

xbase::Value fieldValue(const xbase::WorkArea& area, std::string_view name) {
    const int i = area.fieldIndex(name);
    // A missing field reads as empty text instead of failing.
    return i < 0 ? xbase::Value::text({}) : area.get(i);
}

void storeRow(xbase::WorkArea& area, const Clock& clock, bool adding, std::uint32_t recNo,
              const FieldValues& values) {
    // Appends and record locks wait without limit, as every writer does.
    if (adding)
        waitUntil(clock, [&] { return area.append(); });
    else
        area.go(recNo);
    waitUntil(clock, [&] { return area.lockRecord(); });
    // Names the area lacks are skipped. LINK is written as one blank whenever the area has that
    // field.
    for (const auto& [name, v] : values) {
        const int i = area.fieldIndex(name);
        if (i >= 0)
            area.put(i, v);
    }
    const int link = area.fieldIndex("LINK");
    if (link >= 0)
        area.put(link, xbase::Value::text(" "));
    // Commit comes before unlockAll, so the values are stored while the lock is still held.
    area.commit();
    area.unlockAll();
}

bool userEditorOffersAuthority(bool adding, std::string_view trustee) {
    // Only editing an existing row, by a user whose level on the user table is 6 or more, offers
    // the buttons.
    return !adding && rightsLevel(trustee, RightUsers) >= 6;
}

CodeEditor::CodeEditor(xbase::WorkArea& area, const EditorSpec& spec, bool adding)
    : area_(area), spec_(spec), adding_(adding), recNo_(area.recNo()) {
    // recNo_ was taken before this move, so a cancelled add returns to the row the browser was on.
    if (adding) {
        area_.goBottom();
        area_.skip(1);
    }
    for (const EditorField& f : spec_.fields) {
        xbase::Value v = fieldValue(area_, f.name);
        // A number field not holding a number starts as 0; every other field starts as text
        // without trailing blanks.
        if (f.kind == EditorField::Number) {
            if (!v.isNumber())
                v = xbase::Value::number(0);
        } else {
            v = xbase::Value::text(xbase::trimRight(v.str()));
        }
        values_.push_back(std::move(v));
    }
    const int code = indexOf(EditorField::Code);
    chk_ = code >= 0 ? values_[code].str() : std::string();
}

int CodeEditor::indexOf(EditorField::Kind kind) const {
    for (size_t i = 0; i < spec_.fields.size(); ++i)
        if (spec_.fields[i].kind == kind)
            return static_cast<int>(i);
    return -1;
}

int CodeEditor::width(int i) const {
    const int f = area_.fieldIndex(spec_.fields[i].name);
    return f < 0 ? 0 : area_.fields()[f].width;
}

int CodeEditor::decimals(int i) const {
    const int f = area_.fieldIndex(spec_.fields[i].name);
    return f < 0 ? 0 : area_.fields()[f].decimals;
}

bool CodeEditor::codeAcceptable(const CodeCheck& check) const {
    const xbase::Value& code = values_[indexOf(EditorField::Code)];
    if (blank(code))
        return false;
    // An empty check accepts any non-blank code. The code on entry is passed so that an unchanged
    // code can pass the check.
    return !check || check(chk_, code.str());
}

bool CodeEditor::saveNeedsCheck() const {
    return !blank(values_[indexOf(EditorField::Code)]);
}

bool CodeEditor::nameAcceptable() const {
    const int i = indexOf(EditorField::Name);
    return i < 0 || !blank(values_[i]);
}

bool CodeEditor::finish(bool saved, const Clock& clock) {
    const int code = indexOf(EditorField::Code);
    // A cancelled dialog or a blank code stores nothing and returns to the remembered record.
    if (!saved || blank(values_[code])) {
        area_.go(recNo_);
        return false;
    }
    FieldValues out;
    for (size_t i = 0; i < spec_.fields.size(); ++i) {
        xbase::Value v = values_[i];
        // Only the code is upper-cased on store; the other values are written as edited.
        if (spec_.fields[i].kind == EditorField::Code)
            v = xbase::Value::text(xbase::upper(v.str()));
        out.emplace_back(spec_.fields[i].name, std::move(v));
    }
    storeRow(area_, clock, adding_, recNo_, out);
    return true;
}

} // namespace bp
