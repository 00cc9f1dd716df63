#pragma once
// State and rules of the formula editor (CEDIT03): the edited values, the
// calculation panel, the recipe lock and storing. The dialog in screens/ binds
// its controls to an instance of FormulaEditor.

#include "masterdata/codeedit.h"
#include "masterdata/formulacalc.h"
#include "xbase/workspace.h"

#include <array>
#include <cstdint>
#include <string>

namespace bp {

/// The Formula section of the settings as the editor uses it.
struct FormulaSettings {
    std::string npk = "15-15-15"; // NPK_V
    std::string per = "0.2";      // PER_V
    std::string lock = "1";       // CFLOCK
    FormulaAnalyses analyses;     // UREA_V, DAP_V, MOP_V, FIL_V, AM_V
};

/// The edited values of one FORMULA row. Text is code page 874 bytes without
/// trailing blanks.
struct FormulaValues {
    std::string cCode, cName, cRmk;
    double cCap = 0, cTime = 0, cDisc = 0;
    std::array<std::string, 4> cpAgg;
    std::array<double, 4> cpQty{}, cpBig{}, cpFast{}, cpSlow{}, cpAdjust{}, cpFeed{};
};

/// Reads the formula fields of the current row (blank at end of file).
FormulaValues readFormula(const xbase::WorkArea& area);
/// The fields the editor writes (every formula field but UPDATE and LINK).
FieldValues formulaFields(const FormulaValues& v);

class FormulaEditor final {
public:
    /// Opening: remembers the record, sets the lock from the setting, moves past
    /// the last row when adding, loads the row and the panel's start values.
    FormulaEditor(xbase::WorkArea& area, bool adding, const FormulaSettings& settings);

    bool adding() const { return adding_; }
    const char* title() const; // UTF-8

    FormulaValues v;
    std::string cChk; // CODE on entry
    std::string cNPK; // panel grade
    double cPER = 0;  // panel compensation, %
    FillerChoice cFIL = FillerChoice::Filler;
    std::string cpFormQ; // total text, cp874; empty until drawn
    /// The line under the total: empty, or that the grade cannot be made with
    /// these materials (a weight is negative). Follows cpFormQ.
    std::string cpWarning;
    bool lLock = true; // recipe fields editable

    /// FORMCALC with the panel's grade, compensation, choice and the capacity.
    void FORMCALC();
    /// FORMCALC with explicit inputs: sets the material codes and weights and
    /// zeroes any Big, Fast or Slow compensation above its line's new weight.
    void FORMCALC(std::string_view grade, double compensation, FillerChoice choice,
                  double capacity);
    /// Recomputes the total text and the warning from the four weights.
    void FORMQTY();
    /// A negative weight on the line (0..3), shown in red.
    bool weightNegative(int line) const { return v.cpQty[static_cast<size_t>(line)] < 0; }
    /// The unlock dialog's decision: the entry must equal the supervisor code
    /// of this moment; anything else locks the recipe fields.
    void FUNLOCK(std::string_view entry, std::string_view supervisorCode);

    /// Leaving the code entry: refuses an empty code, then asks the check.
    bool codeAcceptable(const CodeCheck& check) const;
    bool nameAcceptable() const;

    /// Save with an empty code closes without storing; otherwise the entry
    /// being left must pass its check first.
    bool saveNeedsCheck() const;

    /// After the dialog closed: stores when saved with a non-empty code
    /// (LINK cleared, UPDATE untouched) and returns true; otherwise goes back
    /// to the remembered record and returns false. The wait for the row's lock
    /// pauses on `clock`.
    bool finish(bool saved, const Clock& clock);

    const FormulaCalc& lastCalc() const { return calc_; }
    /// Width of a FORMULA field in the open table (entry length), 0 when absent.
    int fieldWidth(std::string_view name) const;

private:
    xbase::WorkArea& area_;
    FormulaSettings settings_;
    bool adding_;
    std::uint32_t recNo_;
    FormulaCalc calc_;
};

} // namespace bp
