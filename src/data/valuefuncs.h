#pragma once
// Small value functions of text, numbers and dates used across the system and
// callable by name from stored expressions. Texts are code page 874 bytes.

#include "xbase/value.h"
#include "xbase/workspace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace xbase {
class FunctionTable;
}

namespace bp {

class Clock;
class Prompts;
struct Settings;

/// Integer part of n in decimal, zero-filled on the left and cut to its last
/// `width` characters: ZERO(7, 4) == "0007", ZERO(12345, 4) == "2345".
std::string ZERO(double n, int width);

/// n formatted with the display picture (CFORMAT, e.g. "999999.9"), trimmed,
/// zero-filled on the left and cut to its last `width` characters.
std::string ZERO2(double n, int width, std::string_view picture);

/// Field `field` (from 1) of `text` between separators. Kind "N" (either case)
/// gives the number read from the field's digits, ".", "+" and "-"; any other
/// kind gives the field's text. A missing field gives "" or 0. Only the first
/// byte of `separator` counts; an empty separator means ",".
xbase::Value SPLIT(std::string_view text, int field, std::string_view separator = ",",
                   std::string_view kind = "N");

/// Value of the last eight characters: "1" is a set bit, anything else clear.
int BIN2DEC(std::string_view bits);
/// Eight "0"/"1" characters, most significant first; 255 or more gives all ones,
/// negative numbers all zeros.
std::string DEC2BIN(double n);
/// Hexadecimal text to its value; "A".."F" (or "a".."f") are 10..15, other
/// characters count as their decimal digit or 0.
double HEX2DEC(std::string_view hex);
/// DEC2BIN of the value of one hexadecimal digit.
std::string HEX2BIN(std::string_view digit);

/// Thai month name (code page 874) for 1..12; "" outside that range.
std::string MONTHNAME(int month);
/// Thai long date: "วันที่  dd  <month>  พ.ศ.yyyy" with the Buddhist-era year;
/// "" for the empty date.
std::string BCYEAR(xbase::DayNumber date);
/// First and last day of the date's month; the empty date stays empty.
xbase::DayNumber FIRSTDAY(xbase::DayNumber date);
xbase::DayNumber LASTDAY(xbase::DayNumber date);

/// Pauses on the clock until `seconds` (fractions allowed, rounded up to whole
/// milliseconds) have passed. The clock's monotonic count is used, so a wait
/// across midnight or a change of the wall clock still ends on time.
void TDELAY(double seconds, const Clock& clock);

/// Text colour of a row: 255 (red) for a marked row, 0 (black) otherwise.
int SELCOLOR(bool marked);

/// Rounds the magnitude of n to `decimals` places and restores the sign. With
/// `cdeccor` (CDECCOR == "Y") a remainder of at least 0.499999 of the last unit
/// rounds up, so float noise below an exact half is forgiven; without it only
/// a remainder above one half rounds up and an exact half rounds down.
/// CDECCOR defaults to "Y": halves round up, as ROUND does.
double XROUND(double n, int decimals, bool cdeccor = true);

/// Compares a and b rounded to two decimals by XROUND. When they differ and
/// `skip` is false, shows `message` titled "  ส่วนตรวจสอบความถูกต้อง" and
/// returns false; otherwise true.
bool EQCHECK(std::string_view message, double a, double b, bool skip, Prompts& prompts,
             bool cdeccor = true);

/// The rows of a list as the search helper moves them (a browse binds this to
/// its table and key scope; positions are whatever the list can go back to).
class SearchList {
public:
    virtual ~SearchList() = default;
    virtual void setFocus() = 0;
    virtual void goFirst() = 0;
    virtual void goLast() = 0;
    /// Moves to the next row; false when there is none (the list is past its end).
    virtual bool next() = 0;
    virtual std::uint64_t position() const = 0;
    virtual void restore(std::uint64_t position) = 0;
    virtual void refresh() = 0;
};

/// The list search: action 1 goes to the first row, 2 to the last, 3 searches
/// forward from the row after the current one for the first row whose upper-case
/// `expression` value contains the trimmed, upper-case `searchText`. When none
/// does, the list goes back to where it was and "ไม่พบข้อความที่ระบุ" is shown.
/// `expression` is evaluated with the list on the row. Always returns true.
bool SACTION(SearchList& list, int action, std::string_view searchText,
             const std::function<xbase::Value()>& expression, Prompts& prompts);

/// A SearchList over a work area in its controlling order (a list without a
/// key scope); focus and redraw go to the callbacks when given.
class AreaSearchList final : public SearchList {
public:
    explicit AreaSearchList(xbase::WorkArea& area, std::function<void()> focus = {},
                            std::function<void()> redraw = {})
        : area_(area), focus_(std::move(focus)), redraw_(std::move(redraw)) {}
    void setFocus() override {
        if (focus_)
            focus_();
    }
    void goFirst() override { area_.goTop(); }
    void goLast() override { area_.goBottom(); }
    bool next() override {
        area_.skip(1);
        return !area_.eof();
    }
    std::uint64_t position() const override { return area_.recNo(); }
    void restore(std::uint64_t position) override {
        area_.go(static_cast<std::uint32_t>(position));
    }
    void refresh() override {
        if (redraw_)
            redraw_();
    }

private:
    xbase::WorkArea& area_;
    std::function<void()> focus_, redraw_;
};

/// What the value functions need from the running program when stored
/// expressions call them. Must outlive the function table it is registered in.
struct ValueFunctionHost {
    const Settings* settings = nullptr; // CFORMAT for ZERO2 ("999999.9" without)
    const Clock* clock = nullptr;       // TDELAY (returns at once without)
    Prompts* prompts = nullptr;         // EQCHECK's message (none shown without)
    std::string CDECCOR = "Y";          // XROUND/EQCHECK halves: "Y" rounds them up
};

/// Makes ZERO, ZERO2, SPLIT, BIN2DEC, DEC2BIN, HEX2DEC, HEX2BIN, MONTHNAME,
/// BCYEAR, FIRSTDAY, LASTDAY, TDELAY, SELCOLOR, XROUND and EQCHECK callable by
/// name. Arguments of the wrong type raise an argument error (EG_ARG) that the
/// handler may default.
void registerValueFunctions(xbase::FunctionTable& functions, const ValueFunctionHost& host);

} // namespace bp
