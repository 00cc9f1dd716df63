/*
 * Turns stored font and colour settings into a QFont and QColor, and keeps one process-wide
 * ScreenStyle. styleFromSettings builds a style with screenFont and colorFromRgbValue.
 * installScreenStyle copies it into a function-local static that screenStyle returns, so the
 * struct's defaults hold until an install.
 */
#include "ui/widgets/screenstyle.h"

#include "data/settings.h"
#include "platform/cp874.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bp {

namespace {
// The static is built on first use, so screenStyle can be read before any install.
ScreenStyle& current() {
    static ScreenStyle style;
    return style;
}
} // namespace

QFont screenFont(std::string_view face, int width, int height) {
    QFont f(fromCp874(face).trimmed());
    if (height < 0) {
        f.setPixelSize(-height);
    } else if (height > 0) {
        // The cell height includes the leading: size the em so the cell fits.
        f.setPixelSize(height);
        const int cell = QFontMetrics(f).height();
        // Example: a 20-pixel cell whose metrics give 24 makes the pixel size round(20*20/24) =
        // 17, never below 1.
        if (cell > 0 && cell != height)
            f.setPixelSize(
                std::max(1, static_cast<int>(std::lround(height * double(height) / cell))));
    }
    if (width > 0) {
        const int avg = QFontMetrics(f).averageCharWidth();
        // Stretch is a percentage of the face's own width: a 6-pixel target over a 5-pixel average
        // gives 120, kept within 1..4000.
        if (avg > 0)
            f.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * width / avg)), 1, 4000));
    }
    return f;
}

QFont scaledFont(const QFont& font, double factor) {
    QFont f(font);
    // A pixel-sized font keeps pixel sizing and otherwise the point size is scaled; a font with
    // neither is returned unchanged.
    if (font.pixelSize() > 0)
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        f.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    return f;
}

QColor colorFromRgbValue(long value) {
    // Only the low 24 bits count: 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
    const unsigned long v = static_cast<unsigned long>(value) & 0xFFFFFFUL;
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

ScreenStyle styleFromSettings(const Settings& s) {
    ScreenStyle style;
    style.font = screenFont(s.CFONT0, static_cast<int>(Settings::number(s.CWIDTH0)),
                            static_cast<int>(Settings::number(s.CHEIGHT0)));
    style.background = colorFromRgbValue(static_cast<long>(s.CCOLOR));
    return style;
}

void installScreenStyle(const ScreenStyle& style) {
    current() = style;
}

const ScreenStyle& screenStyle() {
    return current();
}

} // namespace bp
