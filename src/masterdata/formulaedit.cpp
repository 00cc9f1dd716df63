/*
 * Moves FORMULA rows between the table and the editor, and keeps the editor's rules. readFormula
 * fills FormulaValues from the current row, and formulaFields turns those values back into
 * field/value pairs for storeRow. FormulaEditor opens on a record, or past the last one when
 * adding. FORMCALC overwrites the weigh lines from formCalc, and FORMQTY keeps the total text in
 * step. Recipe editing is gated by lLock and FUNLOCK, and finish either stores the row or returns
 * to the opening record.
 */
#include "masterdata/formulaedit.h"

#include "data/settings.h"

namespace bp {

namespace {

// Any non-numeric value, such as a blank or absent field, reads 0.
double num(const xbase::WorkArea& area, std::string_view name) {
    const xbase::Value v = fieldValue(area, name);
    return v.isNumber() ? v.num() : 0.0;
}

std::string text(const xbase::WorkArea& area, std::string_view name) {
    return xbase::trimRight(fieldValue(area, name).str());
}

// Builds numbered field names: ("QTY", 3) gives "QTY3".
std::string numbered(const char* base, int n) {
    return base + std::to_string(n);
}

// True for an empty string too, so a code of only blanks counts as empty.
bool blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace

FormulaValues readFormula(const xbase::WorkArea& area) {
    FormulaValues v;
    v.cCode = text(area, "CODE");
    v.cName = text(area, "NAME");
    v.cRmk = text(area, "REMARKS");
    v.cCap = num(area, "CAPACITY");
    v.cTime = num(area, "TIME");
    v.cDisc = num(area, "DISCHARGE");
    for (int n = 1; n <= 4; ++n) {
        v.cpAgg[n - 1] = text(area, numbered("AGG", n));
        v.cpQty[n - 1] = num(area, numbered("QTY", n));
        v.cpBig[n - 1] = num(area, numbered("BIG", n));
        v.cpFast[n - 1] = num(area, numbered("FAST", n));
        v.cpSlow[n - 1] = num(area, numbered("SLOW", n));
        v.cpAdjust[n - 1] = num(area, numbered("ADJUST", n));
        v.cpFeed[n - 1] = num(area, numbered("FEED", n));
    }
    return v;
}

FieldValues formulaFields(const FormulaValues& v) {
    using xbase::Value;
    // Codes are stored upper-cased whatever was typed; names and remarks are stored as entered.
    FieldValues f = {
        {"CODE", Value::text(xbase::upper(v.cCode))},
        {"NAME", Value::text(v.cName)},
        {"REMARKS", Value::text(v.cRmk)},
        {"TIME", Value::number(v.cTime)},
        {"DISCHARGE", Value::number(v.cDisc)},
        {"CAPACITY", Value::number(v.cCap)},
    };
    for (int n = 1; n <= 4; ++n)
        f.emplace_back(numbered("AGG", n), Value::text(xbase::upper(v.cpAgg[n - 1])));
    // Each numeric column adds four fields in turn, so the list ends QTY1..QTY4, BIG1..BIG4 and so
    // on, 34 entries in all.
    const std::pair<const char*, const std::array<double, 4>*> numbers[] = {
        {"QTY", &v.cpQty},   {"BIG", &v.cpBig},       {"FAST", &v.cpFast},
        {"SLOW", &v.cpSlow}, {"ADJUST", &v.cpAdjust}, {"FEED", &v.cpFeed}};
    for (const auto& [base, arr] : numbers)
        for (int n = 1; n <= 4; ++n)
            f.emplace_back(numbered(base, n), Value::number((*arr)[n - 1]));
    return f;
}

FormulaEditor::FormulaEditor(xbase::WorkArea& area, bool adding, const FormulaSettings& settings)
    : area_(area), settings_(settings), adding_(adding), recNo_(area.recNo()) {
    // A lock setting of "1" starts with the recipe fields read-only; any other value leaves them
    // editable.
    lLock = xbase::trimRight(settings_.lock) != "1";
    // Skipping past the last row leaves the area at end of file, where readFormula reads the blank
    // values of a new row.
    if (adding) {
        area_.goBottom();
        area_.skip(1);
    }
    v = readFormula(area_);
    // The code on entry is kept for the code check, which compares it with the code being typed.
    cChk = v.cCode;
    cNPK = settings_.npk;
    cPER = Settings::number(settings_.per);
    cFIL = FillerChoice::Filler;
}

const char* FormulaEditor::title() const {
    return adding_ ? "  เพิ่มข้อมูลรหัสสูตรผสม" : "  แก้ไขข้อมูลรหัสสูตรผสมเดิม";
}

void FormulaEditor::FORMCALC() {
    FORMCALC(cNPK, cPER, cFIL, v.cCap);
}

void FormulaEditor::FORMCALC(std::string_view grade, double compensation, FillerChoice choice,
                             double capacity) {
    calc_ = formCalc(grade, compensation, choice, capacity, settings_.analyses);
    for (int i = 0; i < 4; ++i) {
        v.cpAgg[i] = xbase::trimRight(calc_.agg[i]);
        v.cpQty[i] = calc_.qty[i];
        // A compensation may not exceed its line's new weight. With a weight of 150, a Big of 200
        // becomes 0 while a Fast of 100 stays. A negative weight zeroes every positive
        // compensation.
        for (double* comp : {&v.cpBig[i], &v.cpFast[i], &v.cpSlow[i]})
            if (*comp > v.cpQty[i])
                *comp = 0;
    }
    // Keeps the total text and the warning in step with the new weights.
    FORMQTY();
}

void FormulaEditor::FORMQTY() {
    cpFormQ = formQtyText(v.cpQty);
    cpWarning = impossibleGradeText(v.cpQty);
}

void FormulaEditor::FUNLOCK(std::string_view entry, std::string_view supervisorCode) {
    // The fields are locked first, so any entry but the matching code leaves them read-only. An
    // empty entry never unlocks, even against an empty code.
    lLock = false;
    const std::string typed = xbase::upper(xbase::trimRight(entry));
    if (!typed.empty() && typed == xbase::trimRight(supervisorCode))
        lLock = true;
}

bool FormulaEditor::codeAcceptable(const CodeCheck& check) const {
    // A blank code is refused before the check runs; with no check set, any non-blank code passes.
    if (blank(v.cCode))
        return false;
    return !check || check(cChk, v.cCode);
}

int FormulaEditor::fieldWidth(std::string_view name) const {
    const int i = area_.fieldIndex(name);
    return i < 0 ? 0 : area_.fields()[i].width;
}

bool FormulaEditor::saveNeedsCheck() const {
    return !blank(v.cCode);
}

bool FormulaEditor::nameAcceptable() const {
    return !blank(v.cName);
}

bool FormulaEditor::finish(bool saved, const Clock& clock) {
    // Not saved, or saved with a blank code: the area goes back to the record on entry, which also
    // leaves the end-of-file position taken when adding.
    if (!saved || blank(v.cCode)) {
        area_.go(recNo_);
        return false;
    }
    storeRow(area_, clock, adding_, recNo_, formulaFields(v));
    return true;
}

} // namespace bp
