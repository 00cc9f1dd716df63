#pragma once
// The global settings: every key of the settings file (MAIN.INI), held for the
// whole run under its established global name.

#include "xbase/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace bp {

/// One record holding every settings global. Text is code page 874 bytes as
/// stored in the file; the keys converted to numbers at start-up are doubles.
/// "Text, used as number" keys stay text: convert them with Settings::number().
struct Settings {
    // The settings file path (real path on this machine).
    std::string VARFILE;

    // [Data]
    std::string CHLINE, CHADDR1, CHADDR2, CHADDR3, CHTAXID, CSERIAL, CHBRANCH;
    // [Path], Windows spelling kept (".\", ".\WORK\").
    std::string CDRV1, CDRV2, CDRV3, CDRV4;
    // [Font]
    std::string CFONT0, CWIDTH0, CHEIGHT0;
    std::string CFONT1, CWIDTH1, CHEIGHT1;
    std::string CFONT2, CWIDTH2, CHEIGHT2;
    std::string CFONT3, CWIDTH3, CHEIGHT3;
    std::string CFONT4, CWIDTH4, CHEIGHT4;
    std::string CFONT5, CWIDTH5, CHEIGHT5;
    std::string CFONT6, CWIDTH6, CHEIGHT6;
    std::string CPEN1, CPEN2, CPEN3;
    double NFONTRATIO = 1; // at least 1
    // [Comm]
    std::string CCPORT, CMPORT, CTIMER, CUSENET, CUSEIO, CBARTYPE, CREMOTE;
    // [Misc]
    std::string CINDIC, CMIXTYPE, CPAGEL, CPLENGHT, CPREVIEW, CAUTOC;
    double CWLIMIT = 20, CSTILLW = 0, CDISTIME = 0, CBACKLOOP = 0;
    std::string COUTFILE;
    double CDEC = 1;
    std::string CDFIX, CRECALL, CFORMAT, CMIXALONE, CENDBAT, CBAG;
    std::string CCOLORR, CCOLORG, CCOLORB;
    std::string CBARDATA, CRMTDATA; // stored expressions
    // [Setpoint]
    double DBIG1 = 0, DBIG2 = 0, DBIG3 = 0, DBIG4 = 0;
    double DFAST1 = 5, DFAST2 = 5, DFAST3 = 5, DFAST4 = 5;
    double DSLOW1 = 0.1, DSLOW2 = 0.1, DSLOW3 = 0.1, DSLOW4 = 0.1;
    std::string NAUTOSTP;
    // [Name]
    std::string CRNAME1, CRNAME2, CRNAME3;
    // [Formula]
    std::string NPK_V, PER_V, UREA_V, DAP_V, MOP_V, FIL_V, AM_V, CFLOCK;
    // [Link]
    std::string CIP, CHOST, CDSIZE, CALINK;

    // Screen colour as a Windows RGB value (red in the low byte), computed by
    // load() from Color_R/G/B: R + G*256 + B*65536. Default near-white.
    double CCOLOR = 250 + 250 * 256 + 255 * 65536;

    /// A record holding every default, as a first start would produce.
    Settings();

    /// Reads every key in the table's order with its default, writing the
    /// default back where the value read equals it, converts the numeric keys,
    /// computes CCOLOR and calls SAVEINI when the file still does not exist.
    /// `path` is a real path; ".ini" is appended when the name has no dot.
    /// A file that cannot be written is not an error: the values stay in memory.
    void load(const std::string& path);

    /// Writes the saved keys back into VARFILE in their saved forms, and
    /// nothing else. False when the file could not be written.
    bool SAVEINI() const;

    /// A settings global by name, without regard to case ("cSerial" gives
    /// CSERIAL); also VARFILE and CCOLOR. Nil when there is no such global.
    xbase::Value variable(std::string_view name) const;
    /// Every global name this record answers to, upper case.
    static std::vector<std::string> variableNames();

    /// The family's lenient text-to-number reading: leading blanks allowed,
    /// reading stops at the first character that does not fit; no number is 0.
    static double number(std::string_view text);
};

} // namespace bp
