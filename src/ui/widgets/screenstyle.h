#pragma once
// The screen font OFONT0 and the screen colour CCOLOR as toolkit objects.

#include <QColor>
#include <QFont>

#include <string_view>

namespace bp {

struct Settings;

struct ScreenStyle {
    QFont font;                       // OFONT0
    QColor background{250, 250, 255}; // CCOLOR
};

/// A font from a Windows-style face, width and height: a negative height is the
/// character height in pixels, a positive one the cell height, 0 the toolkit's
/// default size; a width of 0 keeps the face's own proportions, any other is the
/// average character width in pixels. face is in stored bytes.
QFont screenFont(std::string_view face, int width, int height);

/// The same font scaled, as the production (2/3) and mixing (1/2) screens use it.
QFont scaledFont(const QFont& font, double factor);

/// A Windows RGB value (red in the low byte) as a colour.
QColor colorFromRgbValue(long value);

/// OFONT0 from Font0/Width0/Height0 and CCOLOR of the settings.
ScreenStyle styleFromSettings(const Settings& settings);

/// Makes style the one every dialog (DialogBase) and the main window use. The
/// application font stays the system's, which menus, status bars and message
/// boxes keep, as desktop programs do. Call it once the settings are read.
void installScreenStyle(const ScreenStyle& style);
/// The installed style (defaults until installScreenStyle is called).
const ScreenStyle& screenStyle();

} // namespace bp
