/*
 * Keeps the fixed descriptions of the six code tables and, without any widgets, the actions of the
 * code-table browser over one work area. CodeBrowser holds the area, prompts and clock by
 * reference. cGet1 and cGet2 carry the Code and Text box texts, and lpAccept tells a picker caller
 * whether a row was chosen. start positions the area and fills the boxes before the dialog shows;
 * each later action moves the area and asks the optional view to refresh. CODCHK and BROWADJ are
 * free helpers over any area.
 */
#include "masterdata/codebrowser.h"

#include "data/access.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "xbase/text.h"

#include <array>

namespace bp {
namespace {

// An empty or all-blank string gives an empty view, so "AB  " and "AB" compare equal.
std::string_view rtrimView(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string padTo(std::string s, std::size_t width) {
    if (s.size() < width)
        s.resize(width, ' ');
    return s;
}

// Example: 1234567 has 7 digits. A comma goes before indexes 1 and 4, where the digits left are a
// multiple of 3, giving "1,234,567".
std::string withCommas(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// A negative index (no such field) yields width 0, so padTo then adds nothing.
int fieldWidth(const xbase::WorkArea& area, int field) {
    return field < 0 ? 0 : area.fields()[static_cast<std::size_t>(field)].width;
}

const std::array<CodeTable, 6>& tables() {
    // Built once on first use. Each entry's number equals its position plus one, which
    // codeTableInfo relies on.
    static const std::array<CodeTable, 6> t = {{
        {1, "COMPANY", "COMPANY", 3, cp874("  ส่วนจัดการตารางรหัสบริษัท"), cp874("   รหัสบริษัท"),
         cp874("   ชื่อบริษัท")},
        {2, "RAWMAT", "RAWMAT", 4, cp874("  ส่วนจัดการตารางรหัสวัตถุดิบ"), cp874("   รหัสวัตถุดิบ"),
         cp874("   ชื่อวัตถุดิบ")},
        {3, "FORMULA", "FORMULA", 5, cp874("  ส่วนจัดการตารางรหัสสูตรผสม"), cp874("   รหัสสูตรผสม"),
         cp874("   ชื่อสูตรผสม")},
        {4, "Userlist", "Userlist", 6, cp874("  ส่วนจัดการตารางรหัสผู้ใช้โปรแกรม"),
         cp874("  รหัสผู้ใช้โปรแกรม"), cp874("  ชื่อผู้ใช้โปรแกรม")},
        {5, "REPLIST", "RepList", 7, cp874("  ส่วนจัดการตารางรหัสรายงาน"), cp874("  รหัสรายงาน"),
         cp874("  ชื่อรายงาน")},
        {6, "UNIT", "UNIT", 8, cp874("  ส่วนจัดการตารางรหัสหน่วยนับ"), cp874("  รหัสหน่วยนับ"),
         cp874("  ชื่อหน่วยนับ")},
    }};
    return t;
}

} // namespace

const CodeTable* codeTableInfo(int number) {
    if (number < 1 || number > 6)
        return nullptr;
    return &tables()[static_cast<std::size_t>(number - 1)];
}

bool CODCHK(xbase::WorkArea& area, Prompts& prompts, std::string_view oldCode,
            std::string_view newCode) {
    if (rtrimView(oldCode) == rtrimView(newCode))
        return true;
    // The code as the fixed-width entry holds it, so that "AB" is not taken
    // for an existing "ABC".
    const std::string key = padTo(
        std::string(newCode), static_cast<std::size_t>(fieldWidth(area, area.fieldIndex("CODE"))));
    // The seek moves the area, so the record is put back before returning in both outcomes and the
    // caller's browser stays where it was.
    const std::uint32_t saved = area.recNo();
    const bool exists = area.seek(xbase::Value::text(key));
    area.go(saved);
    if (exists) {
        prompts.alert(cp874("คำเตือน"), cp874("รหัสนี้มีในตารางข้อมูลแล้ว !"));
        return false;
    }
    return true;
}

void BROWADJ(CodeBrowserView& view, xbase::WorkArea& area, const xbase::KeyFunction& key,
             std::string_view value) {
    const std::uint32_t rec = area.recNo();
    const int rows = view.visibleRows();
    int count = 0;
    xbase::Value k;
    // With an empty value or no key function every row matches, so only the visible rows and the
    // start of the table limit the count.
    auto matches = [&] {
        if (value.empty() || !key)
            return true;
        key(area, k);
        return k.str().compare(0, value.size(), value) == 0;
    };
    // The count includes the current row. Example: the new row and two rows before it share the
    // prefix and 10 rows are visible, so count reaches 3 and the row shows at position 3. If even
    // the current row fails, position 1 is used.
    while (!area.bof() && count < rows && matches()) {
        ++count;
        area.skip(-1);
    }
    area.go(rec);
    view.refreshList();
    view.showCurrentAt(count < 1 ? 1 : count);
}

// The field indexes are looked up once; a missing CODE makes chosenCode empty.
CodeBrowser::CodeBrowser(xbase::WorkArea& area, Prompts& prompts, const Clock& clock,
                         CodeBrowserOptions options)
    : area_(area), prompts_(prompts), clock_(clock), options_(options),
      codeField_(area.fieldIndex("CODE")), nameField_(area.fieldIndex("NAME")) {
    cGet1.assign(kCodeBoxWidth, ' ');
    cGet2.assign(kCodeBoxWidth, ' ');
}

CodeBrowser::Start CodeBrowser::start(std::string_view code) {
    lpAccept = false;
    const std::string typed = xbase::upper(code);
    std::string startText;
    // The first seek uses the full padded key, so only a whole code matches; in picker mode that
    // ends at once with the area on the match.
    if (area_.seek(xbase::Value::text(
            padTo(typed, static_cast<std::size_t>(fieldWidth(area_, codeField_)))))) {
        if (options_.mode == 2)
            return Start::TakenAtOnce;
        startText = xbase::trim(typed);
    } else {
        const std::string trimmed = xbase::trim(typed);
        // Failing that, the trimmed text is sought unpadded. If this fails too, the area goes to
        // the top and the Code box stays blank.
        if (area_.seek(xbase::Value::text(trimmed)))
            startText = trimmed;
        else
            area_.goTop();
    }
    cGet1 = padTo(startText, kCodeBoxWidth);
    cGet2.assign(kCodeBoxWidth, ' ');
    return Start::ShowDialog;
}

// Adding needs level 3, editing 4 and deleting 5, and all three need changesAllowed.
bool CodeBrowser::canAdd() const {
    return options_.changesAllowed && options_.level >= 3;
}
bool CodeBrowser::canEdit() const {
    return options_.changesAllowed && options_.level >= 4;
}
bool CodeBrowser::canDelete() const {
    return options_.changesAllowed && options_.level >= 5;
}

std::string CodeBrowser::counterText() {
    return "Record = " + withCommas(area_.recCount());
}

std::string CodeBrowser::chosenCode() const {
    return codeField_ < 0 ? std::string() : std::string(area_.raw(codeField_));
}

void CodeBrowser::refresh() {
    if (view_)
        view_->refreshList();
}

// An empty Code box goes to the first row, which counts as found unless the table is empty. A
// failed seek returns to the earlier record and tells the user, and the result is true in every
// case.
bool CodeBrowser::CFILTER() {
    const std::uint32_t saved = area_.recNo();
    cGet1 = xbase::upper(cGet1);
    if (view_)
        view_->showCodeText(cGet1);
    const std::string text = xbase::trim(cGet1);
    bool found;
    if (text.empty()) {
        area_.goTop();
        found = !area_.eof();
    } else {
        found = area_.seek(xbase::Value::text(text));
    }
    if (!found) {
        area_.go(saved);
        prompts_.info(cp874("ตารางรหัส"), cp874("ไม่พบรหัสที่ระบุ"));
    }
    refresh();
    return true;
}

void CodeBrowser::CSEARCH() {
    const std::string text = xbase::trim(xbase::upper(cGet2));
    if (text.empty())
        return;
    const std::string prefix = xbase::trim(xbase::upper(cGet1));
    auto code = [this] { return xbase::upper(area_.raw(codeField_)); };
    auto inScope = [&] { return code().compare(0, prefix.size(), prefix) == 0; };
    auto holdsText = [&] {
        const std::string hay = code() + xbase::upper(area_.raw(nameField_));
        return hay.find(text) != std::string::npos;
    };

    const std::uint32_t saved = area_.recNo();
    // Starting on the next row lets a repeated search find the next match. The scan stops at the
    // first code not beginning with the Code box prefix, so rows with that prefix are taken as
    // adjacent in the area's order. An empty prefix scans to the end.
    area_.skip(1);
    while (!area_.eof() && !holdsText() && inScope())
        area_.skip(1);
    // With no match in scope, the area goes back to the row the search began from.
    if (area_.eof() || !inScope()) {
        prompts_.alert(cp874("  ส่วนทำการค้นหา"), cp874("ไม่พบข้อมูลที่ระบุ !"));
        area_.go(saved);
    }
    refresh();
}

void CodeBrowser::CSELECT() {
    // A row marked for deletion can't be chosen in either mode.
    if (area_.deleted()) {
        prompts_.info(cp874("  ส่วนตารางรหัส"), cp874("ข้อมูลถูกทำเครื่องหมายลบ !"));
        return;
    }
    if (options_.mode == 2) {
        if (!area_.eof()) {
            lpAccept = true;
            if (view_)
                view_->closeDialog();
        }
        return;
    }
    // Choosing a row opens it for editing, which needs the edit level too.
    if (!area_.eof() && !canEdit()) {
        prompts_.info(cp874("  ส่วนการกำหนดอำนาจ"), cp874("คุณไม่มีอำนาจที่จะใช้คำสั่งนี้"));
        return;
    }
    // At end of file this reaches CEDIT, which refuses with its own message.
    CEDIT(false);
}

void CodeBrowser::CEDIT(bool adding) {
    if (adding && options_.table == 3 && options_.formulaLocked) {
        prompts_.info(cp874("  ส่วนการเพิ่มสูตรผสม"), cp874("ไม่อนุญาตให้เพิ่มสูตรผสม !"));
        return;
    }
    if (!adding && (area_.deleted() || area_.eof())) {
        prompts_.info(cp874("ส่วนทำการแก้ไขรหัสข้อมูล"), cp874("ไม่สามารถแก้ไขข้อมูลนี้ได้"));
        return;
    }
    if (runEditor_)
        runEditor_(adding);
    refresh();
    if (adding && view_)
        view_->refreshCounter();
}

void CodeBrowser::CDELETE() {
    // Without delete rights or at end of file it returns silently. The mark is toggled, so the
    // same action unmarks a marked row.
    if (!canDelete() || area_.eof())
        return;
    const bool marked = area_.deleted();
    if (!prompts_.yesNo(cp874("กรุณายืนยันการทำงาน"),
                        marked ? cp874("ยกเลิกเครื่องหมายลบ") : cp874("สั่งทำเครื่องหมายลบ")))
        return;
    // The mark is written and committed before the locks are released.
    waitUntil(clock_, [this] { return area_.lockRecord(); }); // another station may hold it
    area_.setDeleted(!marked);
    area_.commit();
    area_.unlockAll();
    refresh();
}

void CodeBrowser::CGOTOP(bool top) {
    if (top)
        area_.goTop();
    else
        area_.goBottom();
    refresh();
}

} // namespace bp
