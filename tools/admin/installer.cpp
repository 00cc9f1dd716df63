/*
 * Builds a fresh installation folder. It stops if MAIN.INI exists and force is not set. Otherwise
 * it writes the path keys, reloads the settings from them and creates the folders. Each stored
 * table is recreated and opened through one Tables workspace, which builds indexes and reuses
 * areas by alias. The counter row, the admin user and, if requested, the demo companies,
 * materials, units, formulas, users and report files are then added. Once the tables are closed,
 * the job layout and two text files are written. Any std::exception thrown along the way becomes a
 * failed result carrying the exception's message.
 */
#include "installer.h"

#include "data/inifile.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/tables.h"
#include "masterdata/codeedit.h"
#include "masterdata/formulacalc.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/workspace.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace bp {

namespace fs = std::filesystem;
using xbase::Value;

namespace {

// Literals are written in UTF-8 and converted with cp874 before they are stored.
Value T(const char* utf8) {
    return Value::text(cp874(utf8));
}
Value N(double v) {
    return Value::number(v);
}

std::string randomPassword() {
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    // sizeof counts the terminating null, so minus 2 gives the last index, 0 to 31. The set leaves
    // out I, O, 0 and 1.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string pw;
    for (int i = 0; i < kPasswordWidth; ++i)
        pw += kChars[pick(rd)];
    return pw;
}

// Rights positions 1..14 as given, the unused positions 15..42 as zeros.
std::string rightsString(std::string_view levels) {
    // resize both pads with '0' and cuts input longer than kRightsLength, before normalizeRights
    // is applied.
    std::string r(levels);
    r.resize(kRightsLength, '0');
    return normalizeRights(r);
}

std::string join(const fs::path& base, const std::string& dirSetting, const std::string& file) {
    // The folder setting and file name are resolved by realPath and placed under the
    // installation's base.
    return (base / realPath(dirSetting, file)).string();
}

void writeText(const fs::path& file, const std::string& utf8) {
    // Binary mode and trunc keep the CR LF line ends as written and replace any old file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << cp874(utf8);
}

// One layout line of a job document: section, command, row, column, then the
// expression from column 21.
std::string layoutLine(char section, const char* cmd, int row, int col, const char* expr) {
    char buf[64];
    // The fixed part is 20 characters, so the expression starts in column 21: ('H',"FONT3",30,50)
    // gives "H FONT3    30    50 ". A command longer than five characters would push the
    // expression right.
    std::snprintf(buf, sizeof buf, "%c %-5s %5d %5d ", section, cmd, row, col);
    return std::string(buf) + expr + "\r\n";
}

std::string ticketLayout() {
    std::string t = "* Job document. Columns: section, command, row, column (1/100 inch), "
                    "expression.\r\n";
    t += layoutLine('H', "FONT3", 30, 50, "cHLine");
    t += layoutLine('H', "FONT1", 90, 50, "cHAddr1");
    t += layoutLine('H', "FONT1", 120, 50, "cHAddr2+' '+cHAddr3");
    t += layoutLine('H', "FONT2", 170, 50, "'เลขที่ '+wdata->number");
    t += layoutLine('H', "FONT2", 170, 400, "'วันที่ '+dtoc(wdata->date)+' '+wdata->time");
    t += layoutLine('H', "FONT2", 210, 50, "'ลูกค้า '+wdata->company+' '+company->name");
    t += layoutLine('H', "FONT1", 250, 50, "wdata->remark1");
    // LINE1 lines carry two row and column pairs in the same five-wide columns, from (280,50) to
    // (280,750).
    t += "H LINE1   280    50   280   750\r\n";
    t += layoutLine('H', "FONT1", 290, 50, "'สูตร'");
    t += layoutLine('H', "FONT1", 290, 400, "'จำนวน'");
    t += layoutLine('H', "SAYL1", 290, 750, "'น้ำหนัก (กก.)'");
    t += layoutLine('D', "FONT1", 330, 50, "detail->formula+' '+formula->name");
    t += layoutLine('D', "FONT1", 330, 400, "str(detail->qty,10,2)+' '+detail->unit");
    t += layoutLine('D', "SAYL1", 330, 750, "str(detail->quantity,10,2)");
    t += layoutLine('D', "SUM01", 330, 750, "detail->quantity");
    t += "F LINE1   520    50   520   750\r\n";
    t += layoutLine('F', "FONT1", 530, 50, "'รวมน้ำหนัก'");
    t += layoutLine('F', "SAYL1", 530, 750, "str(pSum[1],12,2)");
    t += layoutLine('F', "FONT1", 600, 50, "'ผู้บันทึก '+wdata->staff");
    return t;
}

// Report definition lines: parameters ("I,KEY value"), print lines with an
// expression from column 18, LO lines with one from column 24, and lines.
std::string param(const char* key, const char* value) {
    return std::string("I,") + key + " " + value + "\r\n";
}
std::string print(char section, const char* type, const char* cmd, int n1, const char* expr) {
    char buf[64];
    // "%c %-2s %-5s %05d " is 17 characters, so the expression starts in column 18: "D LF SAYR1
    // 00050 ". An empty command pads to five blanks.
    std::snprintf(buf, sizeof buf, "%c %-2s %-5s %05d ", section, type, cmd, n1);
    return std::string(buf) + expr + "\r\n";
}
std::string placed(char section, const char* cmd, int row, int col, const char* expr) {
    char buf[64];
    // 23 fixed characters, so the expression starts in column 24: "H LO SAYR3 00030 00050 ".
    std::snprintf(buf, sizeof buf, "%c LO %-5s %05d %05d ", section, cmd, row, col);
    return std::string(buf) + expr + "\r\n";
}
std::string rule(char section, int from, int to) {
    char buf[64];
    // No expression: ('T',50,750) gives "T LH LINE1 00050 00750".
    std::snprintf(buf, sizeof buf, "%c LH LINE1 %05d %05d\r\n", section, from, to);
    return buf;
}

// The page head shared by the demonstration reports: owner, report name, page.
std::string reportHead() {
    return placed('H', "SAYR3", 30, 50, "CHLINE") + placed('H', "SAYR2", 70, 50, "CREPNAME") +
           placed('H', "SAYL1", 70, 750, "'หน้า '+LTRIM(STR(NPAGE))") +
           print('H', "NF", "SAYR1", 50, "REPLINE(5)");
}

struct DemoReport {
    const char* code;
    const char* name;
    std::string definition;
};

// Each definition lists FILES, FORMS, INDEX, GROUP and BLOCK parameters before its print lines.
// The two code lists use the constant '1' as group and block.
std::vector<DemoReport> demoReports() {
    std::vector<DemoReport> r;
    r.push_back({"COD01", "รายชื่อบริษัทลูกค้า",
                 param("FILES", "COMPANY") + param("FORMS", "1") + param("INDEX", "CODE") +
                     param("GROUP", "'1'") + param("BLOCK", "'1'") + reportHead() +
                     rule('H', 50, 750) + print('H', "LF", "SAYR1", 50, "'รหัส'") +
                     print('H', "NF", "SAYR1", 150, "'ชื่อบริษัท'") + rule('H', 50, 750) +
                     print('D', "LF", "SAYR1", 50, "DETAIL->CODE") +
                     print('D', "NF", "SAYR1", 150, "DETAIL->NAME") +
                     print('D', "LF", "SAYR1", 150, "TRIM(DETAIL->ADDR1)+' '+DETAIL->ADDR2") +
                     rule('T', 50, 750) +
                     print('T', "LF", "SAYR1", 50, "'จำนวน '+LTRIM(STR(NITEM))+' ราย'")});
    r.push_back({"COD03", "รายการสูตรผสม",
                 param("FILES", "FORMULA") + param("FORMS", "1") + param("INDEX", "CODE") +
                     param("GROUP", "'1'") + param("BLOCK", "'1'") + reportHead() +
                     rule('H', 50, 750) + print('H', "LF", "SAYR1", 50, "'รหัส'") +
                     print('H', "NF", "SAYR1", 150, "'ชื่อสูตรผสม'") +
                     print('H', "NF", "SAYL1", 600, "'ขนาด (กก.)'") +
                     print('H', "NF", "SAYL1", 750, "'เวลาผสม'") + rule('H', 50, 750) +
                     print('D', "LF", "SAYR1", 50, "DETAIL->CODE") +
                     print('D', "NF", "SAYR1", 150, "DETAIL->NAME") +
                     print('D', "NF", "SAYL1", 600, "STR(DETAIL->CAPACITY,10,2)") +
                     print('D', "NF", "SAYL1", 750, "STR(DETAIL->TIME,5)") +
                     print('D', "LF", "SAYR1", 150,
                           "DETAIL->AGG1+STR(DETAIL->QTY1,9,2)+'   '+DETAIL->AGG2+"
                           "STR(DETAIL->QTY2,9,2)+'   '+DETAIL->AGG3+STR(DETAIL->QTY3,9,2)+"
                           "'   '+DETAIL->AGG4+STR(DETAIL->QTY4,9,2)") +
                     rule('T', 50, 750) +
                     print('T', "LF", "SAYR1", 50, "'จำนวน '+LTRIM(STR(NITEM))+' สูตร'")});
    // Shared by DET01 and DET02, which differ only in index key, grouping field and group heading.
    const std::string batchLines =
        print('D', "LF", "SAYR1", 80, "DTOC(DETAIL->WORKDATE)+' '+DETAIL->WORKTIME") +
        print('D', "NF", "SAYR1", 280, "DETAIL->NUMBER+' '+DETAIL->ITEM") +
        print('D', "NF", "SAYL1", 750,
              "STR(DETAIL->ACTUAL1+DETAIL->ACTUAL2+DETAIL->ACTUAL3+DETAIL->ACTUAL4,10,2)") +
        print('D', "SM", "", 100,
              "DETAIL->ACTUAL1+DETAIL->ACTUAL2+DETAIL->ACTUAL3+DETAIL->ACTUAL4") +
        print('S', "LF", "SAYL1", 750, "'รวม '+STR(CSUM[1],12,2)") +
        print('S', "NF", "SAYR1", 50, "REPLINE(1)") + rule('T', 50, 750) +
        print('T', "LF", "SAYL2", 750, "'รวมทั้งหมด '+STR(CTOT[1],12,2)");
    r.push_back({"DET01", "รายงานการผลิตตามสูตร",
                 param("FILES", "BATCHING") + param("FORMS", "2") +
                     param("INDEX", "FORMULA+DTOS(WORKDATE)+WORKTIME") + param("GROUP", "FORMULA") +
                     param("BLOCK", "FORMULA") + reportHead() +
                     print('G', "LF", "SAYR2", 50, "'สูตร '+DETAIL->FORMULA+' '+FORMULA->NAME") +
                     batchLines});
    r.push_back({"DET02", "รายงานการผลิตตามลูกค้า",
                 param("FILES", "BATCHING") + param("FORMS", "3") +
                     param("INDEX", "COMPANY+DTOS(WORKDATE)+WORKTIME") + param("GROUP", "COMPANY") +
                     param("BLOCK", "COMPANY") + reportHead() +
                     print('G', "LF", "SAYR2", 50, "'ลูกค้า '+DETAIL->COMPANY+' '+COMPANY->NAME") +
                     batchLines});
    r.push_back({"WRK01", "รายงานใบสั่งผลิต",
                 param("FILES", "WDATA") + param("FORMS", "3") +
                     param("INDEX", "DTOS(DATE)+TIME+NUMBER") + param("GROUP", "DTOS(DATE)") +
                     param("BLOCK", "DTOS(DATE)") + reportHead() +
                     print('G', "LF", "SAYR2", 50, "'วันที่ '+DTOC(DETAIL->DATE)") +
                     print('D', "LF", "SAYR1", 80, "DETAIL->TIME+' '+DETAIL->NUMBER") +
                     print('D', "NF", "SAYR1", 330, "DETAIL->COMPANY+' '+COMPANY->NAME") +
                     rule('T', 50, 750) +
                     print('T', "LF", "SAYR1", 50, "'จำนวน '+LTRIM(STR(NITEM))+' ใบ'")});
    return r;
}

// A single workspace holds every table for the whole run, and add() stores each row through it.
struct Tables {
    xbase::Workspace ws;
    fs::path base;
    Settings settings;
    SystemClock clock; // the tables are exclusive: no lock is ever waited for

    // The alias is looked up first, so each table is opened, and its index built, at most once per
    // workspace. A failed open throws, and createInstallation turns that into its error message.
    xbase::WorkArea& open(TableId id) {
        const TableDef& def = tableDef(id);
        xbase::WorkArea* a = ws.area(def.alias);
        if (!a) {
            a = ws.use(join(base, dirSetting(settings, def.dir), def.file), def.alias,
                       xbase::OpenMode::Exclusive);
            if (!a)
                throw std::runtime_error("cannot open " + def.file);
            if (def.hasIndex())
                buildIndex(ws, *a, join(base, dirSetting(settings, def.dir), def.file),
                           def.indexKey);
        }
        return *a;
    }

    void add(TableId id, const FieldValues& values) { storeRow(open(id), clock, true, 0, values); }
};

// Default-constructed, and passed to formCalc for every demo formula.
const FormulaAnalyses kAnalyses; // the settings' defaults

struct DemoFormula {
    const char* code;
    const char* name;
    const char* grade;
    FillerChoice choice;
    double capacity, time, discharge;
};

const DemoFormula kFormulas[] = {
    {"151515", "ปุ๋ยสูตร 15-15-15", "15-15-15", FillerChoice::Filler, 1000, 90, 20},
    {"151515AM", "ปุ๋ยสูตร 15-15-15 (แอมโมเนียมซัลเฟต)", "15-15-15", FillerChoice::NoFiller, 1000, 90,
     20},
    {"161608", "ปุ๋ยสูตร 16-16-08", "16-16-08", FillerChoice::Filler, 2000, 120, 25},
    {"161616", "ปุ๋ยสูตร 16-16-16", "16-16-16", FillerChoice::Filler, 2000, 120, 25},
    {"162000", "ปุ๋ยสูตร 16-20-00", "16-20-00", FillerChoice::Filler, 1000, 90, 20},
    {"160808", "ปุ๋ยสูตร 16-08-08", "16-08-08", FillerChoice::Filler, 1000, 90, 20},
    {"131321", "ปุ๋ยสูตร 13-13-21", "13-13-21", FillerChoice::Filler, 2000, 120, 25},
    {"150718", "ปุ๋ยสูตร 15-07-18", "15-07-18", FillerChoice::Filler, 1000, 90, 20},
    {"200820", "ปุ๋ยสูตร 20-08-20", "20-08-20", FillerChoice::Filler, 2000, 120, 25},
    {"181206", "ปุ๋ยสูตร 18-12-06", "18-12-06", FillerChoice::Filler, 1000, 90, 20},
    {"210714", "ปุ๋ยสูตร 21-07-14", "21-07-14", FillerChoice::Filler, 1000, 90, 20},
    {"202000AM", "ปุ๋ยสูตร 20-20-00 (แอมโมเนียมซัลเฟต)", "20-20-00", FillerChoice::NoFiller, 1000, 90,
     20},
};

void addDemoData(Tables& t) {
    struct Company {
        const char *code, *name, *addr1, *addr2, *place1, *place2, *remarks;
    };
    const Company companies[] = {
        {"C001", "สหกรณ์การเกษตรบางเลน จำกัด", "99 หมู่ 1 ตำบลบางเลน", "อำเภอบางเลน จังหวัดนครปฐม",
         "โกดังสหกรณ์ หมู่ 1", "ตำบลบางเลน", "ลูกค้าประจำ"},
        {"C002", "ห้างหุ้นส่วนจำกัด รุ่งเรืองการเกษตร", "12/3 ถนนพหลโยธิน", "อำเภอเมือง จังหวัดสระบุรี", "หน้าร้าน",
         "", ""},
        {"C003", "บริษัท ไร่อ้อยสยาม จำกัด", "250 หมู่ 7 ตำบลหนองโพ", "อำเภอโพธาราม จังหวัดราชบุรี",
         "ไร่หนองโพ แปลง 3", "", "ส่งทางรถบรรทุก"},
        {"C004", "นายสมชาย ใจดี", "45 หมู่ 2 ตำบลท่าเรือ", "อำเภอท่าเรือ จังหวัดพระนครศรีอยุธยา", "", "",
         "ลูกค้าเงินสด"},
        {"C005", "สวนปาล์มทองคำ", "8 หมู่ 5 ตำบลอ่าวลึก", "อำเภออ่าวลึก จังหวัดกระบี่", "สวนปาล์ม แปลง A", "",
         ""},
    };
    for (const Company& c : companies)
        t.add(TableId::Company, {{"CODE", Value::text(c.code)},
                                 {"NAME", T(c.name)},
                                 {"ADDR1", T(c.addr1)},
                                 {"ADDR2", T(c.addr2)},
                                 {"PLACE1", T(c.place1)},
                                 {"PLACE2", T(c.place2)},
                                 {"REMARKS", T(c.remarks)}});

    struct Material {
        const char *code, *name;
        double cost;
        const char* remarks;
    };
    const Material materials[] = {
        {"UREA", "ยูเรีย 46-0-0", 18.50, "ไนโตรเจน 46%"},
        {"DAP", "ไดแอมโมเนียมฟอสเฟต 18-46-0", 22.00, "ฟอสเฟต 46%"},
        {"MOP", "โพแทสเซียมคลอไรด์ 0-0-60", 17.00, "โพแทช 60%"},
        {"FILLER", "สารตัวเติม", 2.50, "ไม่มีธาตุอาหาร"},
        {"AM", "แอมโมเนียมซัลเฟต 21-0-0", 9.00, "ไนโตรเจน 21%"},
    };
    for (const Material& m : materials)
        t.add(TableId::RawMat, {{"CODE", Value::text(m.code)},
                                {"NAME", T(m.name)},
                                {"COST", N(m.cost)},
                                {"REMARKS", T(m.remarks)}});

    t.add(TableId::Unit, {{"CODE", Value::text("KG")}, {"NAME", T("กิโลกรัม")}, {"QTY", N(1)}});
    t.add(TableId::Unit,
          {{"CODE", Value::text("BAG50")}, {"NAME", T("กระสอบ 50 กก.")}, {"QTY", N(50)}});
    t.add(TableId::Unit, {{"CODE", Value::text("TON")}, {"NAME", T("ตัน")}, {"QTY", N(1000)}});

    const Settings& s = t.settings;
    // Each formula line n (1..4) takes the n-th value of each compensation setting.
    const double big[4] = {s.DBIG1, s.DBIG2, s.DBIG3, s.DBIG4};
    const double fast[4] = {s.DFAST1, s.DFAST2, s.DFAST3, s.DFAST4};
    const double slow[4] = {s.DSLOW1, s.DSLOW2, s.DSLOW3, s.DSLOW4};
    for (const DemoFormula& f : kFormulas) {
        const FormulaCalc r = formCalc(f.grade, 0.2, f.choice, f.capacity, kAnalyses);
        FieldValues v = {{"CODE", Value::text(f.code)},
                         {"NAME", T(f.name)},
                         {"REMARKS", T("คำนวณด้วยตารางคำนวณสูตรปุ๋ย ค่าชดเชย 0.2%")},
                         {"CAPACITY", N(f.capacity)},
                         {"TIME", N(f.time)},
                         {"DISCHARGE", N(f.discharge)}};
        for (int n = 0; n < 4; ++n) {
            const std::string i = std::to_string(n + 1);
            const double q = r.qty[n];
            v.emplace_back("AGG" + i, Value::text(r.agg[n]));
            v.emplace_back("QTY" + i, N(q));
            // The editor's rule: a compensation above the line's weight is 0.
            v.emplace_back("BIG" + i, N(big[n] > q ? 0 : big[n]));
            v.emplace_back("FAST" + i, N(fast[n] > q ? 0 : fast[n]));
            v.emplace_back("SLOW" + i, N(slow[n] > q ? 0 : slow[n]));
        }
        t.add(TableId::Formula, v);
    }

    for (const DemoUser& u : demoUsers())
        t.add(TableId::Userlist,
              {{"CODE", Value::text(u.code)},
               {"NAME", T(u.name)},
               {"PASS_W", Value::text(encipherPassword(normalizePassword(u.password)))},
               {"TRUSTEE", Value::text(rightsString(u.rights))}});

    for (const DemoReport& r : demoReports()) {
        t.add(TableId::RepList, {{"CODE", Value::text(r.code)}, {"NAME", T(r.name)}});
        // Each report's definition is written to the table folder as its code plus ".txt".
        writeText(t.base / realPath(t.settings.CDRV1, std::string(r.code) + ".txt"), r.definition);
    }
}

} // namespace

// Built once on first call. Each rights string has 14 digits, one per position given to
// rightsString.
const std::vector<DemoUser>& demoUsers() {
    static const std::vector<DemoUser> users = {
        {"DEMO", "ผู้ดูแลระบบสาธิต", "DEMO01", "66666666666666"},
        {"MGR", "ผู้จัดการโรงงาน", "MGR001", "66666566133311"},
        {"OPER", "พนักงานควบคุมเครื่องผสม", "OPER01", "41222002000000"},
        {"VIEW", "ผู้ดูรายงาน", "VIEW01", "11111011000000"},
    };
    return users;
}

InstallResult createInstallation(const InstallOptions& options) {
    InstallResult result;
    try {
        // Made absolute so the settings path and the messages name the full folder.
        const fs::path base = fs::absolute(options.dir);
        const fs::path ini = base / "MAIN.INI";
        result.settingsFile = ini.string();
        // An existing MAIN.INI without force returns at once, before any folder or table is
        // touched.
        if (fs::exists(ini) && !options.force) {
            result.message = "an installation already exists in " + base.string() +
                             " (use --force to replace it)";
            return result;
        }
        fs::create_directories(base);

        Tables t;
        t.base = base;
        // Every key with its default first, then the folders of this installation.
        t.settings.load(ini.string());
        // The path keys go into the file after the defaults load, and the settings are then
        // rebuilt and reloaded. Without the reload, the folders below would come from the old
        // values.
        IniFile file(ini.string());
        file.writeString("Path", "Table", kTableDir);
        file.writeString("Path", "Exe", kExeDir);
        file.writeString("Path", "BackUp", kBackupDir);
        file.writeString("Path", "Work", kWorkDir);
        if (options.demo)
            file.writeString("Formula", "LOCK", "0"); // let the demonstration add formulas
        t.settings = Settings();
        t.settings.load(ini.string());

        // The four folder settings, then IMAGE under the table folder.
        for (const std::string& d :
             {t.settings.CDRV1, t.settings.CDRV2, t.settings.CDRV3, t.settings.CDRV4})
            fs::create_directories(base / realPath(d));
        fs::create_directories(base / realPath(t.settings.CDRV1, "IMAGE"));

        for (const TableDef* def : storedTables()) {
            const std::string path = join(base, dirSetting(t.settings, def->dir), def->file);
            // Old index and memo files, in either letter case, are removed before createTable.
            // fs::remove on a missing file returns false and does not throw.
            for (const char* ext : {".ntx", ".NTX", ".dbt", ".DBT"})
                fs::remove(path + ext);
            createTable(*def, path);
            // Opening right away builds the table's index, if it has one, while the table is still
            // empty.
            t.open(def->id);
        }

        xbase::WorkArea& consec = t.open(TableId::Consec);
        // The counter table gets its single row, with CSNO starting at 1.
        storeRow(consec, t.clock, true, 0, {{"CSNO", N(1)}});

        // A given password is used as is, an empty one is replaced by a random one, and both are
        // normalized. The result returns it so the caller can show it.
        result.adminPassword = normalizePassword(
            options.adminPassword.empty() ? randomPassword() : options.adminPassword);
        t.add(TableId::Userlist, {{"CODE", Value::text("ADMIN")},
                                  {"NAME", T("ผู้ดูแลระบบ")},
                                  {"PASS_W", Value::text(encipherPassword(result.adminPassword))},
                                  {"TRUSTEE", Value::text(rightsString("66666666666666"))}});
        if (options.demo)
            addDemoData(t);
        // The tables are closed before the text files are written and before success is reported.
        t.ws.closeAll();

        const fs::path tableDir = base / realPath(t.settings.CDRV1);
        writeText(tableDir / "Ticket.txt", ticketLayout());
        // Written empty, so the file exists in every installation.
        writeText(tableDir / "Barcode.txt", "");
        writeText(tableDir / "DocFile.txt", "ยินดีต้อนรับสู่ระบบควบคุมการผสมปุ๋ย\r\n"
                                            "กรุณาตรวจสอบสูตรผสมและน้ำหนักวัตถุดิบก่อนเริ่มการผลิตทุกครั้ง\r\n");
        result.ok = true;
        result.message = "installation created in " + base.string();
    } catch (const std::exception& e) {
        // Any exception, including the ones thrown by Tables::open, reports failure with its
        // message.
        result.ok = false;
        result.message = e.what();
    }
    return result;
}

} // namespace bp
