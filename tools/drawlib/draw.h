#pragma once
// Shared drawing helpers of the picture generator.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <functional>

namespace drawlib {

/// The face colour behind the button pictures (the buttons' own face).
inline const QColor kFace(0xF0, 0xF0, 0xF0);

/// A glyph drawn in a 24 x 24 design grid, in white.
using Glyph = std::function<void(QPainter&)>;

/// A 40 x 40 button picture: a rounded tile in base colour with a glyph.
QImage iconTile(const QColor& base, const Glyph& glyph);

/// The named button glyphs ("save", "cancel", ...); an unknown name draws nothing.
Glyph glyph(const QString& name);

/// Pens and paths in the design grid.
QPen glyphPen(qreal width = 2.0, const QColor& c = Qt::white);

QImage mainPicture();    // 720 x 480
QImage goodbyePicture(); // 175 x 125
QImage welcomePicture(); // 225 x 175
QImage mixDiagram();     // 450 x 300
QImage noImagePicture(); // 240 x 180
QImage programIcon(int size);

/// A Thai face when one is installed.
QFont thaiFont(int pixelSize, bool bold = false);

} // namespace drawlib
