#pragma once
// The N-P-K calculator of the formula editor: derives the four weigh-line
// materials and weights of a formula from a target grade and the analyses of
// the standard raw materials. Plain arithmetic, no tables.

#include <array>
#include <string>
#include <string_view>

namespace bp {

/// Analyses of the standard raw materials, each "N-P-K" text as in the
/// settings' Formula section (UREA_V, DAP_V, MOP_V, FIL_V, AM_V).
struct FormulaAnalyses {
    std::string urea = "46-00-00";
    std::string dap = "18-46-00";
    std::string mop = "00-00-60";
    std::string fil = "00-00-00"; // read, not used in the arithmetic
    std::string am = "21-00-00";
};

/// The fourth weigh line balances the batch with either a filler or AM.
enum class FillerChoice : int { Filler = 1, NoFiller = 2 };

/// Masses are kg per 1000 kg of product; qty are kg per batch of the given
/// capacity (fractions kept). agg are 10-byte blank-padded material codes.
struct FormulaCalc {
    double ureaKg = 0, dapKg = 0, mopKg = 0, filKg = 0, amKg = 0;
    double nitrogenLeft = 0; // nR: N still needed after the DAP, percent
    double ureaShare = 0;    // x: N percentage the urea supplies (no filler only)
    std::array<std::string, 4> agg;
    std::array<double, 4> qty{};
};

/// Part n (1-based) of a "-"-separated grade or analysis read as a number:
/// only 0-9 . + - are kept; a missing part reads 0.
double gradePart(std::string_view text, int n);

/// FORMCALC's arithmetic. A division by zero gives 0; nothing is clamped, so a
/// grade the materials cannot make yields negative masses.
FormulaCalc formCalc(std::string_view grade, double compensation, FillerChoice choice,
                     double capacity, const FormulaAnalyses& analyses = {});

/// Rounds to the given decimals, halves away from zero (as the family's ROUND).
double roundHalfAway(double v, int decimals);

/// The total line of the editor: "รวม = " and the sum formatted as "9999.99",
/// trimmed (code page 874 bytes). A sum too wide for the pattern is shown in
/// full with two decimals instead of asterisks.
std::string formQtyText(const std::array<double, 4>& qty);

/// The line under the total when a weight is negative, as the calculation
/// gives it for a grade these materials cannot make (code page 874 bytes);
/// empty when every weight is zero or more.
std::string impossibleGradeText(const std::array<double, 4>& qty);

} // namespace bp
