/*
 * Holds the main shell's fixed toolbar and menu tables and dispatches each Command to the matching
 * ShellCommands slot after a rights check. The controller fills empty slots with an information
 * box, so run() can call any slot. allowed() looks up the command's rights position and minimum
 * level. It then either defers to an injected check or reads the logged-in user's rights string
 * from the session. The production command is handled apart: its user level is passed on, and the
 * automatic link setting can start the link after it. clientPlacement() and help() lay out the
 * main window's picture and open the help file.
 */
#include "shell/commands.h"

#include "data/paths.h"
#include "data/session.h"
#include "data/settings.h"
#include "platform/cp874.h"
#include "platform/launcher.h"
#include "platform/prompts.h"
#include "xbase/text.h"

#include <algorithm>

namespace bp {

namespace {

// Box titles and texts go through cp874() before display, since boxes take stored bytes.
const char* const kPlaceholderTitle = "  แจ้งให้ทราบ";

// The refusal of the built-in check, as the rights check of the users' part words it.
const char* const kRefusalTitle = "  ส่วนการกำหนดอำนาจ";
const char* const kRefusalText = "คุณไม่มีอำนาจที่จะใช้คำสั่งนี้";

// The level digit of a rights string at a 1-based position; 0 when absent.
int levelAt(const std::string& trustee, int position) {
    // For example, with rights "1203", position 4 gives 3, position 3 gives 0, and positions 0 or
    // 5 give 0 as absent; a non-digit also gives 0.
    if (position < 1 || static_cast<std::size_t>(position) > trustee.size())
        return 0;
    const char c = trustee[static_cast<std::size_t>(position - 1)];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

} // namespace

std::string notAvailableText() {
    return cp874("ส่วนนี้ยังไม่พร้อมใช้งาน");
}

ShellCommands withPlaceholders(ShellCommands c, Prompts& prompts) {
    // say captures prompts by reference, so the Prompts object must outlive the returned commands.
    auto say = [&prompts] { prompts.info(cp874(kPlaceholderTitle), notAvailableText()); };
    auto fill0 = [&](std::function<void()>& f) {
        // Only empty slots are filled; a slot the caller set keeps its own function.
        if (!f)
            f = say;
    };
    auto fill1 = [&](std::function<void(int)>& f) {
        if (!f)
            f = [say](int) { say(); };
    };
    fill1(c.process);
    fill1(c.interlink);
    fill0(c.iotest);
    fill0(c.report);
    fill1(c.popcode);
    fill0(c.fgindex);
    fill1(c.fgbackup);
    fill0(c.fgdelete);
    fill1(c.fgrestore);
    fill0(c.dtset);
    fill0(c.varset);
    fill1(c.fontsel);
    fill0(c.printerSetup);
    return c;
}

// The position picks a digit of the user's rights string, and the level is the lowest digit that
// passes. Backup, delete and restore need 3, and every other listed command needs 1. Commands that
// get no right are open to everyone.
std::optional<Right> rightFor(Command c) {
    switch (c) {
    case Command::Process:
        return Right{1, 1};
    case Command::Report:
        return Right{2, 1};
    case Command::CodeCompany:
        return Right{3, 1};
    case Command::CodeRawMat:
        return Right{4, 1};
    case Command::CodeFormula:
        return Right{5, 1};
    case Command::CodeUser:
        return Right{6, 1};
    case Command::CodeReport:
        return Right{7, 1};
    case Command::CodeUnit:
        return Right{8, 1};
    case Command::FileMaintenance:
        return Right{9, 1};
    case Command::BackupWork:
    case Command::BackupCodes:
        return Right{10, 3};
    case Command::DeleteWork:
        return Right{11, 3};
    case Command::RestoreWork:
    case Command::RestoreCodes:
        return Right{12, 3};
    case Command::DateTime:
        return Right{13, 1};
    case Command::Variables:
    case Command::ReportFont1:
    case Command::ReportFont2:
    case Command::ReportFont3:
    case Command::DocumentFont1:
    case Command::DocumentFont2:
    case Command::DocumentFont3:
        return Right{14, 1};
    case Command::InterLink:
    case Command::IoTest:
    case Command::Printer:
    case Command::NotePad:
    case Command::Calc:
    case Command::Exit:
        return std::nullopt;
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

const std::vector<ToolButtonDef>& toolbarButtons() {
    // Built once on the first call; later calls return the same vector.
    static const std::vector<ToolButtonDef> buttons{
        {R"(.\library\Process.bmp)", "ส่วนบันทึกข้อมูลการทำงาน", "บันทึกการทำงาน", Command::Process},
        {R"(.\library\Internet.bmp)", "ส่วนเชื่อมต่อเครือข่าย InterNET", "InterNET", Command::InterLink},
        {R"(.\library\Control.bmp)", "ส่วนทดสอบการควบคุม", "ทดสอบ", Command::IoTest},
        {R"(.\library\Report.bmp)", "ส่วนจัดทำรายงานต่างๆ", "รายงาน", Command::Report},
        {R"(.\library\index.bmp)", "ส่วนซ่อมบำรุงรักษาแฟ้มข้อมูล", "บำรุงรักษา", Command::FileMaintenance},
        {R"(.\library\clock.bmp)", "ส่วนกำหนดวันที่และเวลาของระบบ", "ตั้งวันและเวลา", Command::DateTime},
        {R"(.\library\varia.bmp)", "ส่วนกำหนดค่าตัวแปรของระบบ", "ตั้งค่าตัวแปร", Command::Variables},
        {R"(.\library\Calc.bmp)", "เรียกใช้เครื่องคิดเลข", "เครื่องคิดเลข", Command::Calc},
        {R"(.\library\printer.bmp)", "กำหนดและตั้งค่าเครื่องพิมพ์", "ตั้งค่าเครื่องพิมพ์", Command::Printer},
        {R"(.\library\note.bmp)", "เรียกใช้ Text Editor", "Notepad", Command::NotePad},
        {R"(.\library\exit.bmp)", "เสร็จการทำงานและออกจากโปรแกรม", "ออกจากโปรแกรม", Command::Exit},
    };
    return buttons;
}

const std::vector<MenuDef>& menuBar() {
    // Entries with no command carry a child list and act as submenus, nested two deep under the
    // backup and restore entries.
    static const std::vector<MenuDef> menu{
        {"บันทึกการทำงาน", "ส่วนบันทึกข้อมูลและสั่งการทำงาน", Command::Process},
        {"ทดสอบ", "ส่วนทดสอบการควบคุม", Command::IoTest},
        {"รายงาน", "ส่วนการทำรายงานต่างๆ", Command::Report},
        {"ตารางรหัส",
         "ส่วนกำหนดรหัสข้อมูลต่างๆ",
         std::nullopt,
         false,
         {
             {"รหัสบริษัท", "ส่วนกำหนดตารางรหัสบริษัท", Command::CodeCompany, true},
             {"รหัสวัตถุดิบ", "ส่วนกำหนดตารางรหัสวัตถุดิบ", Command::CodeRawMat, true},
             {"รหัสสูตรการผสม", "ส่วนกำหนดตารางรหัสสูตรการผสม", Command::CodeFormula, true},
             {"รหัสหน่วยนับ", "ส่วนกำหนดตารางรหัสหน่วยนับ", Command::CodeUnit, true},
             {"รหัสผู้ใช้โปรแกรม", "ส่วนกำหนดตารางรหัสผู้ใช้โปรแกรม", Command::CodeUser, true},
             {"รหัสรายงาน", "ส่วนกำหนดตารางรหัสรายงาน", Command::CodeReport},
         }},
        {"จัดการแฟ้มข้อมูล",
         "ส่วนจัดการระบบแฟ้มข้อมูล",
         std::nullopt,
         false,
         {
             {"เชื่อมต่อInterNET", "ส่วนการเชื่อมต่อเครือข่าย InterNET", Command::InterLink, true},
             {"บำรุงรักษาแฟ้มข้อมูล", "ส่วนบำรุงรักษาแฟ้มข้อมูล", Command::FileMaintenance, true},
             {"ทำสำเนาข้อมูล",
              "ส่วนการทำสำเนาแฟ้มข้อมูล",
              std::nullopt,
              false,
              {
                  {"ข้อมูลการทำงาน", "ทำสำเนาแฟ้มข้อมูลบันทึกการทำงาน", Command::BackupWork, true},
                  {"สำเนาข้อมูลตารางรหัส", "ส่วนการทำสำเนาแฟ้มข้อมูลตารางรหัสต่างๆ", Command::BackupCodes},
              }},
             {"ลบข้อมูลการทำงาน", "ทำการลบข้อมูลบันทึกการทำงาน", Command::DeleteWork},
             {"อ่านข้อมูลกลับ",
              "ส่วนการอ่านข้อมูลการทำงานจากสำเนา",
              std::nullopt,
              false,
              {
                  {"อ่านข้อมูลการทำงาน", "ทำการอ่านข้อมูลบันทึกการทำงาน", Command::RestoreWork, true},
                  {"อ่านข้อมูลตารางรหัส", "ส่วนการอ่านแฟ้มข้อมูลตารางรหัสต่างๆ", Command::RestoreCodes},
              }},
         }},
        {"กำหนดค่าระบบ",
         "ส่วนการกำหนดและตั้งค่าตัวแปรต่างๆ",
         std::nullopt,
         false,
         {
             {"วันที่/เวลา", "ส่วนกำหนดค่าวันที่และเวลาของระบบ", Command::DateTime, true},
             {"กำหนดค่าระบบ", "ส่วนกำหนดค่าตัวแปรของระบบ", Command::Variables, true},
             {"เครื่องพิมพ์", "ส่วนการตั้งค่าเครื่องพิมพ์", Command::Printer, true},
             {"อักษรรายงาน 1", "ส่วนกำหนดรูปแบบอักษรข้อมูลรายงาน", Command::ReportFont1},
             {"อักษรรายงาน 2", "ส่วนกำหนดรูปแบบอักษรกลุ่มรายงาน", Command::ReportFont2},
             {"อักษรรายงาน 3", "ส่วนกำหนดรูปแบบอักษรหัวรายงาน", Command::ReportFont3, true},
             {"อักษรเอกสาร 1", "ส่วนกำหนดรูปแบบอักษรเอกสาร #1", Command::DocumentFont1},
             {"อักษรเอกสาร 2", "ส่วนกำหนดรูปแบบอักษรเอกสาร #2", Command::DocumentFont2},
             {"อักษรเอกสาร 3", "ส่วนกำหนดรูปแบบอักษรเอกสาร #3", Command::DocumentFont3, true},
             {"NotePad", "ส่วนเรียกใช้ Text editor", Command::NotePad},
         }},
        {"ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", Command::Exit},
    };
    return menu;
}

// Wrapping the commands with withPlaceholders here makes every slot that run() calls non-empty.
ShellController::ShellController(Settings& settings, Session& session, ShellCommands commands,
                                 RightsCheck rights, Prompts& prompts, Launcher& launcher)
    : settings_(settings), session_(session),
      commands_(withPlaceholders(std::move(commands), prompts)), rights_(std::move(rights)),
      prompts_(prompts), launcher_(launcher) {}

bool ShellController::allowed(Command c) {
    const std::optional<Right> r = rightFor(c);
    if (!r)
        return true;
    // An injected check decides alone, and no refusal box is shown from here in that case.
    if (rights_)
        return rights_(r->position, r->level);
    // A user name that is blank after trimming means nobody is logged in, so nothing is
    // restricted.
    if (xbase::trim(session_.CUSER).empty())
        return true;
    // For example, BackupWork needs position 10 at level 3. Rights "1111111113" pass, while a
    // nine-digit string fails because the digit is absent.
    if (levelAt(session_.CTRUSTEE, r->position) >= r->level)
        return true;
    prompts_.info(cp874(kRefusalTitle), cp874(kRefusalText));
    return false;
}

void ShellController::run(Command c) {
    // Exit runs no command slot and checks no right.
    if (c == Command::Exit)
        return;
    if (c == Command::Process) {
        if (allowed(c)) {
            // Without a logged-in user nothing is restricted yet.
            const int level =
                xbase::trim(session_.CUSER).empty() ? 9 : levelAt(session_.CTRUSTEE, 1);
            commands_.process(level);
        }
        // The automatic link follows the production command, even a refused one.
        if (xbase::trim(settings_.CALINK) == "1")
            commands_.interlink(1);
        return;
    }
    if (!allowed(c))
        return;
    switch (c) {
    case Command::InterLink:
        commands_.interlink(2);
        break;
    case Command::IoTest:
        commands_.iotest();
        break;
    case Command::Report:
        commands_.report();
        break;
    case Command::CodeCompany:
        // The popcode number follows table order, not the rights position: CodeReport is table 5
        // but right 7, and CodeUnit is table 6 but right 8.
        commands_.popcode(1);
        break;
    case Command::CodeRawMat:
        commands_.popcode(2);
        break;
    case Command::CodeFormula:
        commands_.popcode(3);
        break;
    case Command::CodeUser:
        commands_.popcode(4);
        break;
    case Command::CodeReport:
        commands_.popcode(5);
        break;
    case Command::CodeUnit:
        commands_.popcode(6);
        break;
    case Command::FileMaintenance:
        commands_.fgindex();
        break;
    case Command::BackupWork:
        commands_.fgbackup(1);
        break;
    case Command::BackupCodes:
        commands_.fgbackup(2);
        break;
    case Command::DeleteWork:
        commands_.fgdelete();
        break;
    case Command::RestoreWork:
        commands_.fgrestore(1);
        break;
    case Command::RestoreCodes:
        commands_.fgrestore(2);
        break;
    case Command::DateTime:
        commands_.dtset();
        break;
    case Command::Variables:
        commands_.varset();
        break;
    case Command::Printer:
        commands_.printerSetup();
        break;
    case Command::ReportFont1:
        // Report fonts are numbers 1 to 3 and document fonts 4 to 6 of the same fontsel slot.
        commands_.fontsel(1);
        break;
    case Command::ReportFont2:
        commands_.fontsel(2);
        break;
    case Command::ReportFont3:
        commands_.fontsel(3);
        break;
    case Command::DocumentFont1:
        commands_.fontsel(4);
        break;
    case Command::DocumentFont2:
        commands_.fontsel(5);
        break;
    case Command::DocumentFont3:
        commands_.fontsel(6);
        break;
    case Command::NotePad:
        // Notepad and the calculator are started through the launcher by name and need no right.
        launcher_.start("NotePad");
        break;
    case Command::Calc:
        launcher_.start("Calc");
        break;
    // Process returns before the switch, so these cases only keep the switch complete.
    case Command::Process:
    case Command::Exit:
        break;
    }
}

// Centres a 720-pixel header, a 720×480 picture and a 560-pixel credit line, with a third of the
// spare height above the block. For example, 1024×768 gives top 96: the header sits at (152, 71),
// the picture at (152, 113) and the credit at (232, 606). A 480-high screen clamps top to 25,
// which puts the header at y 0.
ClientPlacement clientPlacement(int w, int h) {
    // On a screen too low for the header the three move down together.
    const int top = std::max((h - 480) / 3, 25);
    // On a screen narrower than a rectangle, its left edge is clamped to 0 instead of going
    // negative.
    const auto atLeast0 = [](int v) { return std::max(0, v); };
    ClientPlacement p;
    p.header = QRect(atLeast0((w - 720) / 2), top - 25, 720, 30);
    p.picture = QRect(atLeast0((w - 720) / 2), top + 17, 720, 480);
    p.credit = QRect(atLeast0((w - 560) / 2), top + 510, 560, 30);
    return p;
}

// An empty result from findExisting means no help file was found; then nothing is launched and
// false is returned, otherwise the launcher's result is passed on.
bool ShellController::help() {
    const std::string file = findExisting(realPath(".\\", "Main.hlp"));
    if (file.empty())
        return false;
    return launcher_.openDocument(file);
}

} // namespace bp
