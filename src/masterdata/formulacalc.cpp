/*
 * Works out the kilograms of four materials per 1000 kg from a dash-separated grade and the
 * materials' dash-separated analyses, then scales them to a capacity and formats their total. The
 * fourth line is either a filler that makes up the weight or a second nitrogen material sharing
 * the remaining nitrogen with urea.
 */
#include "masterdata/formulacalc.h"

#include "platform/cp874.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bp {

namespace {

// Division by zero answers 0, as the error handler does for the whole system.
double safeDiv(double a, double b) {
    return b == 0.0 ? 0.0 : a / b;
}

std::string padCode(std::string_view code) {
    std::string s(code.substr(0, 10));
    s.resize(10, ' ');
    return s;
}

} // namespace

// Example: gradePart("15-15-15", 2) gives 15. Only digits, '.' and signs are kept, and a missing
// or empty part gives 0.
double gradePart(std::string_view text, int n) {
    if (n < 1)
        return 0.0;
    int field = 1;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '-')
            continue;
        if (field == n) {
            std::string kept;
            for (char c : text.substr(start, i - start))
                if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')
                    kept += c;
            return std::strtod(kept.c_str(), nullptr);
        }
        ++field;
        start = i + 1;
    }
    return 0.0;
}

// Example: 0.925 at 2 decimals scales to just under 92.5. The nudge lifts it above, so std::round
// gives 93 and the result is 0.93.
double roundHalfAway(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double scaled = v * scale;
    // Absorb the representation error of values such as 0.925 before rounding.
    scaled += std::copysign(std::abs(scaled) * 1e-12, scaled);
    return std::round(scaled) / scale;
}

FormulaCalc formCalc(std::string_view grade, double compensation, FillerChoice choice,
                     double capacity, const FormulaAnalyses& analyses) {
    const double uN = gradePart(analyses.urea, 1);
    const double dN = gradePart(analyses.dap, 1);
    const double dP = gradePart(analyses.dap, 2);
    const double mK = gradePart(analyses.mop, 3);
    const double aN = gradePart(analyses.am, 1);

    const double n = gradePart(grade, 1) + compensation;
    const double p = gradePart(grade, 2) + compensation;
    const double k = gradePart(grade, 3) + compensation;

    FormulaCalc r;
    // Example: grade 15-15-15, MOP 0-0-60 and DAP 18-46-0 give MOP trunc(15000/60)=250 kg and DAP
    // trunc(15000/46)=326 kg. The DAP carries 5.868 of nitrogen, leaving 9.132.
    r.mopKg = std::trunc(safeDiv(k * 1000, mK));
    r.dapKg = std::trunc(safeDiv(p * 1000, dP));
    const double nD = r.dapKg * dN / 1000;
    r.nitrogenLeft = n - nD;

    double line4 = 0;
    if (choice == FillerChoice::Filler) {
        // With urea 46-0-0 this is trunc(9132/46)=198 kg, and the filler takes
        // 1000-250-326-198=226 kg.
        r.ureaKg = std::trunc(safeDiv(r.nitrogenLeft * 1000, uN));
        r.filKg = 1000 - r.mopKg - r.dapKg - r.ureaKg;
        r.amKg = 0;
        line4 = r.filKg;
        r.agg[3] = padCode("FILLER");
    } else {
        const double rest = 1000 - r.mopKg - r.dapKg;
        // Solves for urea x kg so that x and the fourth material over the remaining weight give
        // the remaining nitrogen: x = (rest·aN − 1000·nitrogenLeft)/(aN − uN). ureaShare is
        // x·uN/1000, the nitrogen urea supplies; equal analyses give 0.
        r.ureaShare = roundHalfAway(
            safeDiv(rest * aN * uN - r.nitrogenLeft * uN * 1000, (aN - uN) * 1000), 2);
        r.ureaKg = std::trunc(safeDiv(r.ureaShare * 1000, uN));
        r.amKg = rest - r.ureaKg;
        r.filKg = 0;
        line4 = r.amKg;
        r.agg[3] = padCode("AM");
    }
    r.agg[0] = padCode("UREA");
    r.agg[1] = padCode("DAP");
    r.agg[2] = padCode("MOP");
    r.qty = {r.ureaKg * capacity / 1000, r.dapKg * capacity / 1000, r.mopKg * capacity / 1000,
             line4 * capacity / 1000};
    return r;
}

std::string formQtyText(const std::array<double, 4>& qty) {
    const double sum = roundHalfAway(qty[0] + qty[1] + qty[2] + qty[3], 2);
    char buf[64];
    // The comparison turns a negative zero into 0.0, so "-0.00" is never printed.
    std::snprintf(buf, sizeof buf, "%.2f", sum == 0.0 ? 0.0 : sum);
    return cp874("รวม = ") + buf;
}

std::string impossibleGradeText(const std::array<double, 4>& qty) {
    for (const double q : qty)
        if (q < 0)
            return cp874("ไม่สามารถผสมปุ๋ยสูตรนี้ได้ด้วยวัตถุดิบเหล่านี้ (มีน้ำหนักติดลบ)");
    return {};
}

} // namespace bp
