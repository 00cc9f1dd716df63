// The button pictures: a rounded, lit tile with a white vector glyph.
#include "draw.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace drawlib {

// Round caps and joins give every stroked glyph line soft ends and corners. The header defaults
// are width 2.0 in design-grid units and white.
QPen glyphPen(qreal width, const QColor& c) {
    QPen p(c, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

QFont thaiFont(int pixelSize, bool bold) {
    // The family is chosen only on the first call, because the static local is initialised once.
    // The four named families are tried in the listed order, then the first family the font
    // database reports as supporting Thai.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families(QFontDatabase::Thai);
        for (const QString& f : {u"Loma"_s, u"Waree"_s, u"Garuda"_s, u"Sawasdee"_s})
            if (families.contains(f))
                return f;
        // When no family reports Thai support, the generic name is passed on and QFont resolves it
        // by its own font matching.
        return families.isEmpty() ? u"Sans Serif"_s : families.first();
    }();
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Layers are painted in order, each over the last: the opaque face colour, three shadow passes,
// the gradient tile with its border, the gloss, and the glyph.
QImage iconTile(const QColor& base, const Glyph& glyph) {
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    // The fill is opaque, so the picture has no transparency, and the corners outside the rounded
    // tile show the button face.
    img.fill(kFace);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Soft shadow under the tile.
    for (int i = 3; i >= 1; --i) {
        // Each pass is 18/255 black, offset down by 0.6, 1.2 and 1.8. The tile ends at y 37 and
        // the passes end at 38.6, 39.2 and 39.8, so the band 37–38.6 is covered three times,
        // 38.6–39.2 twice and 39.2–39.8 once, which gives a fading edge.
        QColor s(0, 0, 0, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(s);
        p.drawRoundedRect(QRectF(2.5, 3.0 + i * 0.6, 35, 35), 8, 8);
    }
    // 35 wide at x 2.5 leaves 2.5 on each side of the 40-pixel image. Starting at y 2.0 leaves 3
    // pixels below the tile for the shadow.
    const QRectF tile(2.5, 2.0, 35, 35);
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    // The top is lightened to 135 %, the base colour sits at 55 % of the height and the bottom is
    // darkened to 125 %. The border uses an even darker shade (150) so the edge stands out.
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(0.55, base);
    g.setColorAt(1, base.darker(125));
    p.setBrush(g);
    p.setPen(QPen(base.darker(150), 1));
    p.drawRoundedRect(tile, 8, 8);
    // Gloss on the upper half.
    QLinearGradient gloss(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // The tile spans x 2.5..37.5 and y 2..37, so this rectangle spans x 4..36 and y 3.5..19.5. Its
    // radius of 7 is one less than the tile's 8 so it follows the inset corners.
    p.drawRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -tile.height() / 2), 7, 7);

    // glyph() returns an empty Glyph for an unknown name, and this check leaves such a tile blank
    // instead of calling an empty std::function, which would throw.
    if (glyph) {
        p.save();
        // The 24-unit design grid mapped onto the tile's middle.
        p.translate(tile.left() + 4.5, tile.top() + 4.5);
        // The scale of 26/24 maps the grid 0..24 onto 26 pixels, x 7..33 and y 6.5..32.5. Their
        // midpoints 20 and 19.5 are the tile's centre. The save and restore discard any transform,
        // pen or brush the glyph leaves behind.
        p.scale(26.0 / 24.0, 26.0 / 24.0);
        glyph(p);
        p.restore();
    }
    // Painting is ended explicitly so the image is complete before it leaves the function, rather
    // than finishing in the painter's destructor.
    p.end();
    return img;
}

namespace {

const QColor kWhite = Qt::white;

// The first point starts the path and each later point adds a straight segment. The path is left
// open and stroked only. The painter keeps this pen and NoBrush afterwards, so a glyph that fills
// a shape after a polyline must set its brush again.
void polyline(QPainter& p, std::initializer_list<QPointF> pts, qreal w = 2.0) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    p.setPen(glyphPen(w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The painter is left with no pen and brush c, which later calls in the same glyph inherit.
void filled(QPainter& p, const QPainterPath& path, const QColor& c = kWhite) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

// The three points are closed into one path and filled white through filled(), with no outline.
void triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    filled(p, path);
}

// The outline runs along the top to x 14, then diagonally to (19,7) to cut a folded corner. The
// 60-alpha fill lets the tile colour show through the page.
void document(QPainter& p) {
    QPainterPath d;
    d.moveTo(5, 2);
    d.lineTo(14, 2);
    d.lineTo(19, 7);
    d.lineTo(19, 22);
    d.lineTo(5, 22);
    d.closeSubpath();
    p.setPen(glyphPen(1.8));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawPath(d);
    // These are the two inner edges of the folded corner, drawn over the outline.
    polyline(p, {{14, 2}, {14, 7}, {19, 7}}, 1.6);
}

// The translation sits inside save/restore, so the dx, dy offset does not move anything the caller
// draws later. The tip is at (4,20), and the short line at 282 crosses the body near its top end.
void pencil(QPainter& p, qreal dx = 0, qreal dy = 0) {
    p.save();
    p.translate(dx, dy);
    QPainterPath body;
    body.moveTo(16.5, 3.5);
    body.lineTo(20.5, 7.5);
    body.lineTo(9, 19);
    body.lineTo(4, 20);
    body.lineTo(5, 15);
    body.closeSubpath();
    p.setPen(glyphPen(1.6));
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawPath(body);
    polyline(p, {{14, 6}, {18, 10}}, 1.6);
    p.restore();
}

void magnifier(QPainter& p) {
    p.setPen(glyphPen(2.4));
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    // The handle starts at (15,15), about 7.07 from the centre (10,10). That is inside the rim
    // stroke's outer edge of 6.5 + 1.2 = 7.7, so the handle meets the ring with no gap.
    polyline(p, {{15, 15}, {21, 21}}, 3.2);
}

void floppy(QPainter& p) {
    QPainterPath body;
    body.moveTo(3, 3);
    body.lineTo(17.5, 3);
    body.lineTo(21, 6.5);
    body.lineTo(21, 21);
    body.lineTo(3, 21);
    body.closeSubpath();
    p.setPen(glyphPen(1.8));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // The solid label strip at the top and the rounded panel at the bottom are drawn without a
    // pen, over the translucent body.
    p.drawRect(QRectF(7, 3, 9, 6));
    p.drawRoundedRect(QRectF(6, 13, 12, 8), 1, 1);
}

void printer(QPainter& p) {
    p.setPen(glyphPen(1.8));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(QRectF(7, 3, 10, 6));
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(3, 9, 18, 9), 2, 2);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(QRectF(7, 14, 10, 7));
    p.setPen(Qt::NoPen);
    // Two translucent dark bars on the white paper rectangle and a small green dot at (18,11.5)
    // add the details.
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRect(QRectF(8.5, 16.5, 7, 1));
    p.drawRect(QRectF(8.5, 18.5, 5, 1));
    p.setBrush(QColor(90, 220, 120));
    p.drawEllipse(QPointF(18, 11.5), 1, 1);
}

void dbCylinder(QPainter& p) {
    p.setPen(glyphPen(1.8));
    p.setBrush(QColor(255, 255, 255, 60));
    QPainterPath body;
    body.moveTo(4, 5);
    body.lineTo(4, 19);
    // The sweep from 180° through 270° to 360° is the lower half of a 16×6 ellipse centred at y
    // 19. It starts at (4,19), where the left side ends, and finishes at (20,19) before the right
    // side goes back up.
    body.arcTo(QRectF(4, 16, 16, 6), 180, 180);
    body.lineTo(20, 5);
    p.drawPath(body);
    // The whole top ellipse is drawn separately, because the body path is left open at the top.
    p.drawEllipse(QRectF(4, 2, 16, 6));
    p.setBrush(Qt::NoBrush);
    QPainterPath band1;
    band1.moveTo(4, 10);
    // The bands reuse the same lower half-arc, centred at y 10 and y 14.5. With NoBrush set they
    // appear as curved lines only.
    band1.arcTo(QRectF(4, 7, 16, 6), 180, 180);
    QPainterPath band2;
    band2.moveTo(4, 14.5);
    band2.arcTo(QRectF(4, 11.5, 16, 6), 180, 180);
    p.drawPath(band1);
    p.drawPath(band2);
}

// The wrench is drawn in local coordinates centred at (15.5,15.5) and turned 45°
// counter-clockwise, so it lies diagonally over the lower right of the cylinder.
void wrench(QPainter& p) {
    p.save();
    p.translate(15.5, 15.5);
    p.rotate(-45);
    p.setPen(glyphPen(1.2, QColor(0, 0, 0, 90)));
    p.setBrush(QColor(255, 214, 90));
    p.drawRoundedRect(QRectF(-1.6, -1, 3.2, 9), 1.2, 1.2);
    QPainterPath head;
    head.addEllipse(QPointF(0, -2.5), 3.6, 3.6);
    QPainterPath cut;
    cut.addRect(QRectF(-1.3, -7, 2.6, 4.5));
    // The head circle spans y −6.1..1.1. The cut rectangle covers y −7..−2.5, down to the circle's
    // centre, so subtracting it opens a slot in the top of the head.
    p.drawPath(head.subtracted(cut));
    p.restore();
}

// The back point lies size units behind the tip along angleDeg. Because y grows downward, 0°
// points right and 90° points down. The base half-width n is 0.8·size. For example, tip (22.5,12),
// 0° and size 4.5 give corners (18,15.6) and (18,8.4).
void arrowHead(QPainter& p, QPointF tip, qreal angleDeg, qreal size = 4) {
    const qreal a = qDegreesToRadians(angleDeg);
    const QPointF back(tip.x() - size * std::cos(a), tip.y() - size * std::sin(a));
    const QPointF n(-std::sin(a) * size * 0.8, std::cos(a) * size * 0.8);
    triangle(p, tip, back + n, back - n);
}

// Each entry draws in the 24-unit grid and may leave pen or brush changed, which iconTile contains
// with save/restore.
std::map<QString, Glyph> makeGlyphs() {
    std::map<QString, Glyph> g;
    g[u"process"_s] = [](QPainter& p) {
        // A clipboard with a tick: record the work.
        p.setPen(glyphPen(1.8));
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(QRectF(4, 4, 16, 18), 2, 2);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(8, 2, 8, 4), 1.5, 1.5);
        polyline(p, {{7.5, 11}, {16.5, 11}}, 1.6);
        polyline(p, {{7.5, 14.5}, {12.5, 14.5}}, 1.6);
        polyline(p, {{12.5, 18}, {14.5, 20}, {19.5, 14}}, 2.2);
    };
    g[u"internet"_s] = [](QPainter& p) {
        p.setPen(glyphPen(1.7));
        p.setBrush(QColor(255, 255, 255, 50));
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 4.2, 9.5);
        polyline(p, {{2.5, 12}, {21.5, 12}}, 1.5);
        QPainterPath lat;
        lat.moveTo(4, 7);
        lat.quadTo(12, 9, 20, 7);
        lat.moveTo(4, 17);
        lat.quadTo(12, 15, 20, 17);
        p.drawPath(lat);
    };
    g[u"control"_s] = [](QPainter& p) {
        // A dial with its needle.
        p.setPen(glyphPen(2));
        p.setBrush(QColor(255, 255, 255, 50));
        QPainterPath arc;
        // arcMoveTo places the start at 200° without a line from the origin. The −220° sweep runs
        // clockwise over the top to −20°, leaving a 140° gap at the bottom.
        arc.arcMoveTo(QRectF(2.5, 4, 19, 19), 200);
        arc.arcTo(QRectF(2.5, 4, 19, 19), 200, -220);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        for (int i = 0; i <= 4; ++i) {
            // The five ticks at 200°, 145°, 90°, 35° and −20° match the dial's two ends. The sine
            // is negated because screen y grows downward, and (12,13.5) is the centre of the arc's
            // ellipse.
            const qreal a = qDegreesToRadians(200.0 - i * 55.0);
            const QPointF c(12, 13.5);
            polyline(p,
                     {c + QPointF(std::cos(a) * 6.5, -std::sin(a) * 6.5),
                      c + QPointF(std::cos(a) * 8.3, -std::sin(a) * 8.3)},
                     1.3);
        }
        polyline(p, {{12, 13.5}, {16.5, 7.5}}, 2.2);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawEllipse(QPointF(12, 13.5), 2.2, 2.2);
        p.drawRoundedRect(QRectF(7, 19, 10, 2.5), 1, 1);
    };
    g[u"report"_s] = [](QPainter& p) {
        document(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRect(QRectF(7.5, 14, 2.5, 5));
        p.drawRect(QRectF(11, 10.5, 2.5, 8.5));
        p.drawRect(QRectF(14.5, 12.5, 2.5, 6.5));
    };
    g[u"database"_s] = [](QPainter& p) {
        dbCylinder(p);
        wrench(p);
    };
    g[u"clock"_s] = [](QPainter& p) {
        p.setPen(glyphPen(2));
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        for (int i = 0; i < 12; ++i) {
            const qreal a = qDegreesToRadians(i * 30.0);
            // Ticks i = 0, 3, 6, 9 start at radius 6.2 instead of 7.2 and use width 1.6, so the
            // four quarter marks are longer and bolder.
            const qreal r1 = (i % 3 == 0) ? 6.2 : 7.2;
            polyline(p,
                     {{12 + std::cos(a) * r1, 12 + std::sin(a) * r1},
                      {12 + std::cos(a) * 8.0, 12 + std::sin(a) * 8.0}},
                     i % 3 == 0 ? 1.6 : 1.0);
        }
        polyline(p, {{12, 12}, {12, 6.5}}, 2);
        polyline(p, {{12, 12}, {16, 14}}, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
    };
    g[u"sliders"_s] = [](QPainter& p) {
        // Each of the three tracks has its knob at a different height. The knob is a white rounded
        // 6×4 rectangle centred on the track.
        const qreal xs[] = {6, 12, 18};
        const qreal knobs[] = {15, 8, 13};
        for (int i = 0; i < 3; ++i) {
            polyline(p, {{xs[i], 3}, {xs[i], 21}}, 1.6);
            p.setPen(glyphPen(1.2, QColor(0, 0, 0, 80)));
            p.setBrush(kWhite);
            p.drawRoundedRect(QRectF(xs[i] - 3, knobs[i] - 2, 6, 4), 1.5, 1.5);
        }
    };
    g[u"calc"_s] = [](QPainter& p) {
        p.setPen(glyphPen(1.8));
        p.setBrush(QColor(255, 255, 255, 50));
        p.drawRoundedRect(QRectF(4.5, 2, 15, 20), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(170, 230, 190));
        p.drawRoundedRect(QRectF(7, 4.5, 10, 4.5), 1, 1);
        p.setBrush(kWhite);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRoundedRect(QRectF(7 + c * 3.6, 11 + r * 3.4, 2.6, 2.4), 0.6, 0.6);
    };
    // printer is stored directly because its signature already matches Glyph.
    g[u"printer"_s] = printer;
    g[u"note"_s] = [](QPainter& p) {
        p.setPen(glyphPen(1.8));
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawRoundedRect(QRectF(3.5, 4, 14, 18), 1.5, 1.5);
        for (int i = 0; i < 4; ++i)
            polyline(p, {{6.5, 9.0 + i * 3.4}, {14.5, 9.0 + i * 3.4}}, 1.2);
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(kWhite);
            p.drawEllipse(QPointF(6 + i * 3.2, 3.8), 0.9, 1.6);
        }
        // The pencil is shifted 3 right and 1 up so it overlaps the pad's right side.
        pencil(p, 3, -1);
    };
    g[u"exit"_s] = [](QPainter& p) {
        // An open door with an arrow leaving.
        p.setPen(glyphPen(1.8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 3, 11, 18));
        QPainterPath door;
        door.moveTo(3, 3);
        door.lineTo(9, 5.5);
        door.lineTo(9, 23);
        door.lineTo(3, 21);
        door.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawPath(door);
        polyline(p, {{12, 12}, {20, 12}}, 2.2);
        arrowHead(p, QPointF(22.5, 12), 0, 4.5);
    };
    g[u"zero"_s] = [](QPainter& p) {
        // A weighing platform showing zero.
        p.setPen(glyphPen(1.8));
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(QRectF(3, 3, 18, 11), 2, 2);
        p.setFont(QFont(u"DejaVu Sans"_s, 1));
        QFont f(u"DejaVu Sans Mono"_s);
        // The size is in design-grid units, so the 26/24 scale makes it about 10.8 pixels on the
        // tile.
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kWhite);
        p.drawText(QRectF(3, 3, 18, 11), Qt::AlignCenter, u"0.0"_s);
        polyline(p, {{12, 14}, {12, 17}}, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(3, 17, 18, 4), 1.5, 1.5);
    };
    g[u"renew"_s] = [](QPainter& p) {
        p.setPen(glyphPen(2.2));
        p.setBrush(Qt::NoBrush);
        QPainterPath a;
        a.arcMoveTo(QRectF(4, 4, 16, 16), 30);
        a.arcTo(QRectF(4, 4, 16, 16), 30, 150);
        QPainterPath b;
        b.arcMoveTo(QRectF(4, 4, 16, 16), 210);
        b.arcTo(QRectF(4, 4, 16, 16), 210, 150);
        p.drawPath(a);
        p.drawPath(b);
        // Arc a ends at its left point and arc b at its right point. The arrowheads sit just past
        // those ends, pointing 100° (down) and −80° (up), so both arrows continue the same
        // counter-clockwise turn.
        arrowHead(p, QPointF(4.2, 13.8), 100, 4.5);
        arrowHead(p, QPointF(19.8, 10.2), -80, 4.5);
    };
    g[u"first"_s] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(4, 5, 2.8, 14), 1, 1);
        triangle(p, {7.5, 12}, {14, 5}, {14, 19});
        triangle(p, {13.5, 12}, {20, 5}, {20, 19});
    };
    g[u"prev"_s] = [](QPainter& p) { triangle(p, {6, 12}, {17, 4.5}, {17, 19.5}); };
    g[u"next"_s] = [](QPainter& p) { triangle(p, {18, 12}, {7, 4.5}, {7, 19.5}); };
    g[u"last"_s] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(17.2, 5, 2.8, 14), 1, 1);
        triangle(p, {16.5, 12}, {10, 5}, {10, 19});
        triangle(p, {10.5, 12}, {4, 5}, {4, 19});
    };
    g[u"up"_s] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(5, 3.5, 14, 2.8), 1, 1);
        triangle(p, {12, 7.5}, {4.5, 14}, {19.5, 14});
        triangle(p, {12, 13.5}, {4.5, 20}, {19.5, 20});
    };
    g[u"down"_s] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(5, 17.7, 14, 2.8), 1, 1);
        triangle(p, {12, 16.5}, {4.5, 10}, {19.5, 10});
        triangle(p, {12, 10.5}, {4.5, 4}, {19.5, 4});
    };
    g[u"new"_s] = [](QPainter& p) {
        document(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QPointF(16.5, 17.5), 5.5, 5.5);
        p.setPen(glyphPen(2, QColor(46, 158, 79)));
        p.drawLine(QPointF(16.5, 14.5), QPointF(16.5, 20.5));
        p.drawLine(QPointF(13.5, 17.5), QPointF(19.5, 17.5));
    };
    g[u"edit"_s] = [](QPainter& p) {
        polyline(p, {{4, 21.5}, {20, 21.5}}, 1.6);
        pencil(p, 0, -1);
    };
    g[u"delete"_s] = [](QPainter& p) {
        p.setPen(glyphPen(1.8));
        p.setBrush(QColor(255, 255, 255, 60));
        QPainterPath can;
        can.moveTo(6, 7);
        can.lineTo(7.2, 21);
        can.lineTo(16.8, 21);
        can.lineTo(18, 7);
        p.drawPath(can);
        polyline(p, {{4, 6.5}, {20, 6.5}}, 2);
        polyline(p, {{9.5, 6.5}, {10, 3.5}, {14, 3.5}, {14.5, 6.5}}, 1.6);
        polyline(p, {{10, 10}, {10.3, 18}}, 1.3);
        polyline(p, {{14, 10}, {13.7, 18}}, 1.3);
    };
    g[u"search"_s] = [](QPainter& p) { magnifier(p); };
    g[u"save"_s] = [](QPainter& p) { floppy(p); };
    g[u"cancel"_s] = [](QPainter& p) {
        p.setPen(glyphPen(2));
        p.setBrush(QColor(255, 255, 255, 50));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        polyline(p, {{8.3, 8.3}, {15.7, 15.7}}, 2.6);
        polyline(p, {{15.7, 8.3}, {8.3, 15.7}}, 2.6);
    };
    g[u"ok"_s] = [](QPainter& p) {
        p.setPen(glyphPen(2));
        p.setBrush(QColor(255, 255, 255, 50));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        polyline(p, {{7.5, 12.5}, {10.8, 15.8}, {16.8, 8.8}}, 2.6);
    };
    g[u"add"_s] = [](QPainter& p) {
        p.setPen(glyphPen(3.2));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    };
    g[u"batches"_s] = [](QPainter& p) {
        // One order cut into equal batches.
        for (int i = 0; i < 4; ++i) {
            p.setPen(glyphPen(1.3, QColor(0, 0, 0, 70)));
            // Opacity falls from 255 to 135 in steps of 40. The width shrinks by 2.4 while x grows
            // by 1.2, so every bar stays centred on x 12: 3 + 1.2i + (18 − 2.4i)/2 = 12.
            p.setBrush(QColor(255, 255, 255, 255 - i * 40));
            p.drawRoundedRect(QRectF(3 + i * 1.2, 3.5 + i * 4.5, 18 - i * 2.4, 3.6), 1.2, 1.2);
        }
        polyline(p, {{21, 5}, {21, 19}}, 1.2);
        arrowHead(p, QPointF(21, 21.5), 90, 3.5);
    };
    g[u"barcode"_s] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 1.5, 1.5);
        p.setBrush(QColor(40, 40, 40));
        const qreal widths[] = {1, 0.6, 1.6, 0.6, 0.6, 1.2, 0.6, 1.8, 0.6, 1, 0.6, 1.4};
        qreal x = 4.5;
        // Even indexes are drawn as dark bars and odd indexes are gaps. Each step advances by its
        // width plus 0.55, so a gap is its listed width plus 0.55 wide.
        for (std::size_t i = 0; i < std::size(widths); ++i) {
            if (i % 2 == 0)
                p.drawRect(QRectF(x, 6, widths[i], 10.5));
            x += widths[i] + 0.55;
        }
        p.setBrush(QColor(40, 40, 40, 150));
        p.drawRect(QRectF(5, 17.5, 14, 1));
    };
    g[u"key"_s] = [](QPainter& p) {
        p.setPen(glyphPen(2.2));
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(QPointF(8, 12), 4.8, 4.8);
        polyline(p, {{12.8, 12}, {21, 12}, {21, 15.5}}, 2.2);
        polyline(p, {{17.5, 12}, {17.5, 15}}, 2.2);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawEllipse(QPointF(8, 12), 1.6, 1.6);
    };
    g[u"shield"_s] = [](QPainter& p) {
        QPainterPath s;
        s.moveTo(12, 2.5);
        s.lineTo(20, 5.5);
        s.cubicTo(20, 14, 17, 19, 12, 21.8);
        s.cubicTo(7, 19, 4, 14, 4, 5.5);
        s.closeSubpath();
        p.setPen(glyphPen(1.8));
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawPath(s);
        polyline(p, {{8.3, 12}, {11, 14.8}, {15.8, 9}}, 2.3);
    };
    return g;
}

} // namespace

Glyph glyph(const QString& name) {
    // The table is built on the first call and shared after that. A copy of the stored function is
    // returned to the caller.
    static const std::map<QString, Glyph> glyphs = makeGlyphs();
    const auto it = glyphs.find(name);
    // The lookup compares names case-sensitively, so "Save" finds nothing and yields the empty
    // Glyph that iconTile leaves undrawn.
    return it == glyphs.end() ? Glyph() : it->second;
}

} // namespace drawlib
