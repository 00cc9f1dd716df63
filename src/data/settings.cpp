/*
 * Binds each key of the settings file to a member of Settings through one table, which every
 * operation walks. The constructor fills the members from the table's defaults. load reads the
 * file, keeps each value, adds keys that are missing and writes the file back when something
 * changed. SAVEINI writes back only the entries marked as saved, in a fixed section order and
 * number form. variable and variableNames expose the members to expressions under their global
 * names.
 */
#include "settings.h"

#include "data/inifile.h"
#include "platform/cp874.h"
#include "xbase/format.h"
#include "xbase/text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace bp {

namespace {

// How SAVEINI writes a key back: not at all (it is only read), as its text,
// or a number with its own decimals, in the family's default form or with two.
enum class Saved { No, Text, OwnDecimals, Default, TwoDecimals };

// One key of the settings file and the global that holds it. Exactly one of
// `text` and `num` is set.
struct Entry {
    const char* section;
    const char* key;
    const char* global;
    const char* def; // UTF-8 in the source, stored as code page 874
    // Member pointers let one loop fill or read either a text member or a number member.
    std::string Settings::*text;
    double Settings::*num;
    Saved saved;
};

// T builds a text entry and N a number entry; both default to never being saved.
constexpr Entry T(const char* s, const char* k, const char* g, const char* d,
                  std::string Settings::*m, Saved saved = Saved::No) {
    return {s, k, g, d, m, nullptr, saved};
}
constexpr Entry N(const char* s, const char* k, const char* g, const char* d, double Settings::*m,
                  Saved saved = Saved::No) {
    return {s, k, g, d, nullptr, m, saved};
}

const char* const kBarcodeExpr =
    "left(cSerial+space(10),10)+detail->formula+dtos(batching->date)+batching->time"
    "+str(batching->target1,5,2)+str(batching->target2,5,2)+str(batching->target3,5,2)"
    "+str(batching->target4,5,2)+left(detail->agg3,1)";
const char* const kRemoteExpr =
    "chr(2)+str(batching->actual1+batching->actual2+batching->actual3+batching->actual4,7,2)"
    "+str(batching->actual1,7,2)+str(batching->actual2,7,2)+str(batching->actual3,7,2)"
    "+str(batching->actual4,7,2)+str(batching->actual1,7,2)+str(batching->actual2,7,2)"
    "+str(batching->actual3,7,2)+str(batching->actual4,7,2)+space(3)+batching->item"
    "+chr(13)+chr(10)";

using S = Settings;

// Every key in reading order; a missing file is created in this order.
const Entry kEntries[] = {
    T("Data", "Name", "CHLINE", "บริษัท สยามปุ๋ยผสม จำกัด", &S::CHLINE, Saved::Text),
    T("Data", "Address1", "CHADDR1", "88/8 หมู่ 3 ถนนสุวรรณศร", &S::CHADDR1, Saved::Text),
    T("Data", "Address2", "CHADDR2", "ตำบลบางเดื่อ อำเภอเมือง", &S::CHADDR2, Saved::Text),
    T("Data", "Address3", "CHADDR3", "จังหวัดปทุมธานี 12000 โทร. 0-2581-1234", &S::CHADDR3,
      Saved::Text),
    T("Data", "Tax ID", "CHTAXID", "0135548001234", &S::CHTAXID, Saved::Text),
    T("Data", "S/N", "CSERIAL", "12345678", &S::CSERIAL, Saved::Text),
    T("Data", "Branch", "CHBRANCH", "000", &S::CHBRANCH, Saved::Text),
    T("Path", "Table", "CDRV1", ".\\", &S::CDRV1, Saved::Text),
    T("Path", "Exe", "CDRV2", ".\\", &S::CDRV2, Saved::Text),
    T("Path", "BackUp", "CDRV3", "A:\\", &S::CDRV3, Saved::Text),
    T("Path", "Work", "CDRV4", ".\\WORK\\", &S::CDRV4, Saved::Text),
    T("Font", "Font0", "CFONT0", "MS Sans Serif", &S::CFONT0, Saved::Text),
    T("Font", "Width0", "CWIDTH0", "0", &S::CWIDTH0, Saved::Text),
    T("Font", "Height0", "CHEIGHT0", "-25", &S::CHEIGHT0, Saved::Text),
    T("Font", "Font1", "CFONT1", "EucrosiaUPC", &S::CFONT1, Saved::Text),
    T("Font", "Width1", "CWIDTH1", "0", &S::CWIDTH1, Saved::Text),
    T("Font", "Height1", "CHEIGHT1", "-10", &S::CHEIGHT1, Saved::Text),
    T("Font", "Font2", "CFONT2", "EucrosiaUPC", &S::CFONT2, Saved::Text),
    T("Font", "Width2", "CWIDTH2", "0", &S::CWIDTH2, Saved::Text),
    T("Font", "Height2", "CHEIGHT2", "-10", &S::CHEIGHT2, Saved::Text),
    T("Font", "Font3", "CFONT3", "EucrosiaUPC", &S::CFONT3, Saved::Text),
    T("Font", "Width3", "CWIDTH3", "0", &S::CWIDTH3, Saved::Text),
    T("Font", "Height3", "CHEIGHT3", "-10", &S::CHEIGHT3, Saved::Text),
    T("Font", "Font4", "CFONT4", "EucrosiaUPC", &S::CFONT4, Saved::Text),
    T("Font", "Width4", "CWIDTH4", "8", &S::CWIDTH4, Saved::Text),
    T("Font", "Height4", "CHEIGHT4", "30", &S::CHEIGHT4, Saved::Text),
    T("Font", "Font5", "CFONT5", "EucrosiaUPC", &S::CFONT5, Saved::Text),
    T("Font", "Width5", "CWIDTH5", "16", &S::CWIDTH5, Saved::Text),
    T("Font", "Height5", "CHEIGHT5", "50", &S::CHEIGHT5, Saved::Text),
    T("Font", "Font6", "CFONT6", "EucrosiaUPC", &S::CFONT6, Saved::Text),
    T("Font", "Width6", "CWIDTH6", "24", &S::CWIDTH6, Saved::Text),
    T("Font", "Height6", "CHEIGHT6", "80", &S::CHEIGHT6, Saved::Text),
    T("Font", "Pen1", "CPEN1", "1", &S::CPEN1, Saved::Text),
    T("Font", "Pen2", "CPEN2", "3", &S::CPEN2, Saved::Text),
    T("Font", "Pen3", "CPEN3", "6", &S::CPEN3, Saved::Text),
    N("Font", "Ratio", "NFONTRATIO", "1", &S::NFONTRATIO, Saved::OwnDecimals),
    T("Comm", "Scale", "CCPORT", "1:9600,N,8,1", &S::CCPORT, Saved::Text),
    T("Comm", "I/O", "CMPORT", "01234----9", &S::CMPORT, Saved::Text),
    T("Comm", "Timer", "CTIMER", "100", &S::CTIMER),
    T("Comm", "InterNet", "CUSENET", "1", &S::CUSENET),
    T("Comm", "Control", "CUSEIO", "1", &S::CUSEIO),
    T("Comm", "Barcode", "CBARTYPE", "Inter", &S::CBARTYPE),
    T("Comm", "Remote", "CREMOTE", "7", &S::CREMOTE),
    T("Misc", "Indicator", "CINDIC", "HP04", &S::CINDIC),
    T("Misc", "MixType", "CMIXTYPE", "1", &S::CMIXTYPE, Saved::Text),
    T("Misc", "PageL", "CPAGEL", "60", &S::CPAGEL, Saved::Text),
    T("Misc", "Feed", "CPLENGHT", "5", &S::CPLENGHT, Saved::Text),
    T("Misc", "Preview", "CPREVIEW", "Y", &S::CPREVIEW, Saved::Text),
    T("Misc", "AutoComp", "CAUTOC", "N", &S::CAUTOC, Saved::Text),
    N("Misc", "W.Limit", "CWLIMIT", "20", &S::CWLIMIT, Saved::Default),
    N("Misc", "W.Still", "CSTILLW", "0", &S::CSTILLW, Saved::Default),
    N("Misc", "Discharge", "CDISTIME", "0", &S::CDISTIME, Saved::Default),
    N("Misc", "BackLoop", "CBACKLOOP", "0", &S::CBACKLOOP, Saved::Default),
    T("Misc", "OutFile", "COUTFILE", "OutFile.txt", &S::COUTFILE, Saved::Text),
    N("Misc", "Decimal", "CDEC", "1", &S::CDEC),
    T("Misc", "IndDec", "CDFIX", "10", &S::CDFIX),
    T("Misc", "Recall", "CRECALL", "0", &S::CRECALL),
    T("Misc", "Format", "CFORMAT", "999999.9", &S::CFORMAT),
    T("Misc", "Alone", "CMIXALONE", "1", &S::CMIXALONE),
    T("Misc", "EndBatch", "CENDBAT", "1", &S::CENDBAT),
    T("Misc", "Bag", "CBAG", "0", &S::CBAG),
    T("Misc", "Color_R", "CCOLORR", "250", &S::CCOLORR),
    T("Misc", "Color_G", "CCOLORG", "250", &S::CCOLORG),
    T("Misc", "Color_B", "CCOLORB", "255", &S::CCOLORB),
    T("Misc", "Barcode", "CBARDATA", kBarcodeExpr, &S::CBARDATA),
    T("Misc", "Remote", "CRMTDATA", kRemoteExpr, &S::CRMTDATA),
    N("Setpoint", "Big1", "DBIG1", "0", &S::DBIG1, Saved::TwoDecimals),
    N("Setpoint", "Big2", "DBIG2", "0", &S::DBIG2, Saved::TwoDecimals),
    N("Setpoint", "Big3", "DBIG3", "0", &S::DBIG3, Saved::TwoDecimals),
    N("Setpoint", "Big4", "DBIG4", "0", &S::DBIG4, Saved::TwoDecimals),
    N("Setpoint", "Fast1", "DFAST1", "5", &S::DFAST1, Saved::TwoDecimals),
    N("Setpoint", "Fast2", "DFAST2", "5", &S::DFAST2, Saved::TwoDecimals),
    N("Setpoint", "Fast3", "DFAST3", "5", &S::DFAST3, Saved::TwoDecimals),
    N("Setpoint", "Fast4", "DFAST4", "5", &S::DFAST4, Saved::TwoDecimals),
    N("Setpoint", "Slow1", "DSLOW1", "0.1", &S::DSLOW1, Saved::TwoDecimals),
    N("Setpoint", "Slow2", "DSLOW2", "0.1", &S::DSLOW2, Saved::TwoDecimals),
    N("Setpoint", "Slow3", "DSLOW3", "0.1", &S::DSLOW3, Saved::TwoDecimals),
    N("Setpoint", "Slow4", "DSLOW4", "0.1", &S::DSLOW4, Saved::TwoDecimals),
    T("Setpoint", "AutoStep", "NAUTOSTP", "0.1", &S::NAUTOSTP),
    T("Name", "Remark1", "CRNAME1", "หมายเหตุ", &S::CRNAME1),
    T("Name", "Remark2", "CRNAME2", "", &S::CRNAME2),
    T("Name", "Remark3", "CRNAME3", "", &S::CRNAME3),
    T("Formula", "N-P-K", "NPK_V", "15-15-15", &S::NPK_V),
    T("Formula", "Diff%", "PER_V", "0.2", &S::PER_V),
    T("Formula", "UREA", "UREA_V", "46-00-00", &S::UREA_V),
    T("Formula", "DAP", "DAP_V", "18-46-00", &S::DAP_V),
    T("Formula", "MOP", "MOP_V", "00-00-60", &S::MOP_V),
    T("Formula", "FIL", "FIL_V", "00-00-00", &S::FIL_V),
    T("Formula", "AM", "AM_V", "21-00-00", &S::AM_V),
    T("Formula", "LOCK", "CFLOCK", "1", &S::CFLOCK),
    T("Link", "IP", "CIP", "127.0.0.1", &S::CIP),
    T("Link", "Host", "CHOST", "blendplant.local", &S::CHOST),
    T("Link", "Size", "CDSIZE", "40", &S::CDSIZE),
    T("Link", "Auto", "CALINK", "1", &S::CALINK),
};

// Decimals needed to show the number as held (at most 8).
int decimalsOf(double v) {
    // Tries 0 to 7 decimals and takes the first at which the scaled value lies within a relative
    // 1e-7 of a whole number. 1.25 gives 2, and 0.1 gives 1, because 0.1 times 10 rounds to
    // exactly 1. Values that need more decimals give 8.
    for (int d = 0; d < 8; ++d) {
        const double scaled = std::fabs(v) * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-7 * std::max(1.0, scaled))
            return d;
    }
    return 8;
}

// Fixed decimals, halves rounded away from zero, no blanks.
std::string fixed(double v, int decimals) {
    // strNumber pads the text to width 40, and the leading blanks are cut off here.
    std::string t = xbase::strNumber(v, 40, decimals);
    return t.substr(t.find_first_not_of(' '));
}

// The family's default numeric text (STR with one argument).
std::string defaultNumberText(double v) {
    // Width -1 with the number's own decimals, then formatted the way one-argument STR does it.
    return xbase::strDefault(xbase::Value::number(v, -1, decimalsOf(v)));
}

double fontRatio(double v) {
    // The font ratio is never below 1 and never negative: -2 becomes 2 and 0.5 becomes 1.
    return std::max(1.0, std::fabs(v));
}

double colorOf(const Settings& s) {
    // Packs the three colour texts as R + G*256 + B*65536, so the defaults 250, 250 and 255 give
    // 16775930.
    return Settings::number(s.CCOLORR) + Settings::number(s.CCOLORG) * 256 +
           Settings::number(s.CCOLORB) * 65536;
}

} // namespace

double Settings::number(std::string_view text) {
    return xbase::valText(text);
}

Settings::Settings() {
    for (const auto& e : kEntries) {
        // Defaults are written as UTF-8 in the table and converted to code page 874, the form the
        // members hold.
        const std::string def = cp874(e.def);
        if (e.text)
            this->*e.text = def;
        else
            this->*e.num = e.num == &Settings::NFONTRATIO ? fontRatio(number(def)) : number(def);
    }
    // CCOLOR is derived rather than listed in the table, so it is computed only after the colour
    // members are set.
    CCOLOR = colorOf(*this);
}

void Settings::load(const std::string& path) {
    // VARFILE keeps the path with its .ini extension; SAVEINI and the VARFILE variable both use it
    // later.
    VARFILE = IniFile::withIniExtension(path);
    IniFile file(VARFILE);
    IniDocument doc = file.load();
    bool changed = false;
    for (const auto& e : kEntries) {
        const std::string def = cp874(e.def);
        const std::string value = doc.read(e.section, e.key, def);
        // A value equal to the default usually means the key is missing, and write then adds it.
        // An existing key that equals the default is rewritten only when its line differs, for
        // example with blanks around '=' or with quotes. Values that differ from the default are
        // left as the file has them.
        if (value == def)
            changed = doc.write(e.section, e.key, def) || changed;
        if (e.text)
            this->*e.text = value;
        else
            this->*e.num =
                e.num == &Settings::NFONTRATIO ? fontRatio(number(value)) : number(value);
    }
    // The file is written when a key was added or normalised, or when no file exists yet. A failed
    // save is ignored here.
    if (changed || !file.exists())
        file.save(doc); // a read-only file keeps the values in memory only
    CCOLOR = colorOf(*this);
    // If there is still no file, SAVEINI tries once more with the members that are now loaded.
    if (!file.exists())
        SAVEINI();
}

bool Settings::SAVEINI() const {
    IniFile file(VARFILE);
    IniDocument doc = file.load();
    // Sections in the file's customary order; set points line by line (Big1,
    // Fast1, Slow1, Big2, ...), everything else in the table's order.
    std::vector<const Entry*> saved;
    // Path is saved after Font even though the table lists it first. Name, Formula and Link
    // entries are never marked as saved.
    for (const char* section : {"Data", "Font", "Path", "Comm", "Misc", "Setpoint"})
        for (const auto& e : kEntries)
            if (e.saved != Saved::No && std::string_view(e.section) == section)
                saved.push_back(&e);
    // Setpoint is the last section gathered, so everything from its first entry to the end is a
    // set point.
    const auto setpoints = std::find_if(saved.begin(), saved.end(), [](const Entry* e) {
        return std::string_view(e->section) == "Setpoint";
    });
    // A stable sort on the key's last digit interleaves the set points as Big1, Fast1, Slow1, Big2
    // and so on. AutoStep is not saved, so its letter ending never takes part in the sort.
    std::stable_sort(setpoints, saved.end(), [](const Entry* a, const Entry* b) {
        return std::string_view(a->key).back() < std::string_view(b->key).back();
    });
    for (const Entry* p : saved) {
        const Entry& e = *p;
        switch (e.saved) {
        // Only saved entries were collected, so this case does nothing.
        case Saved::No:
            break;
        case Saved::Text:
            doc.write(e.section, e.key, this->*e.text);
            break;
        case Saved::OwnDecimals:
            // The font ratio keeps its own decimals: 1 gives 1 and 1.5 gives 1.5.
            doc.write(e.section, e.key, fixed(this->*e.num, decimalsOf(this->*e.num)));
            break;
        case Saved::Default:
            doc.write(e.section, e.key, defaultNumberText(this->*e.num));
            break;
        case Saved::TwoDecimals:
            // Set points always get two decimals: 0.1 gives 0.10.
            doc.write(e.section, e.key, fixed(this->*e.num, 2));
            break;
        }
    }
    // An unchanged file counts as saved.
    return file.save(doc);
}

xbase::Value Settings::variable(std::string_view name) const {
    if (xbase::sameText(name, "VARFILE"))
        return xbase::Value::text(VARFILE);
    if (xbase::sameText(name, "CCOLOR"))
        return xbase::Value::number(CCOLOR, 10, 0);
    for (const auto& e : kEntries) {
        // Names are compared with xbase::sameText, and the first table entry with that global
        // answers.
        if (!xbase::sameText(name, e.global))
            continue;
        if (e.text)
            return xbase::Value::text(this->*e.text);
        const double v = this->*e.num;
        // Numbers carry width -1 and as many decimals as the value needs, as decimalsOf counts
        // them.
        return xbase::Value::number(v, -1, decimalsOf(v));
    }
    return {};
}

std::vector<std::string> Settings::variableNames() {
    // The two derived names come first, followed by every global in table order.
    std::vector<std::string> names{"VARFILE", "CCOLOR"};
    for (const auto& e : kEntries)
        names.emplace_back(e.global);
    return names;
}

} // namespace bp
