// The large pictures: the main picture, goodbye, welcome, the mixing diagram,
// the missing-image picture and the program icon.
#include "draw.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace drawlib {

namespace {

// Colours of the four raw materials: urea, DAP, potash, filler.
const std::array<QColor, 4> kMaterial{QColor(0xF4, 0xF4, 0xEE), QColor(0x5A, 0x3E, 0x2B),
                                      QColor(0xC8, 0x5A, 0x4E), QColor(0x9C, 0x95, 0x88)};
// Parallel to kMaterial: mainPicture reads both with the same hopper index 0–3, so the two arrays
// must stay four long and in the same order.
const std::array<const char*, 4> kMaterialName{"UREA", "DAP", "MOP", "FILLER"};

// Every scene except programIcon starts from this opaque white premultiplied ARGB canvas.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// The gradient uses the same coordinates as r, so the top colour lies on r's top edge and the
// bottom colour on its bottom edge, whatever r's position.
void vGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// Granules inside a rectangle, deterministic.
void granules(QPainter& p, const QRectF& r, const QColor& c, unsigned seed, qreal size = 2.2) {
    // The seed is first scrambled with a multiplier so that neighbouring seeds such as 1, 2, 3 and
    // 4 start far apart; unsigned arithmetic wraps modulo 2^32. The same seed always gives the
    // same dots, so the pictures repeat exactly from run to run.
    unsigned s = seed * 2654435761u + 12345u;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        // Bits 8–23 of the state are scaled by 1/65535, giving a value from 0 to 1 inclusive.
        return ((s >> 8) & 0xFFFF) / 65535.0;
    };
    // save and restore keep the clip, pen and brush changes inside this call, so the caller's
    // painter state is unchanged afterwards.
    p.save();
    p.setClipRect(r);
    p.setPen(Qt::NoPen);
    // The dot count follows the area and is truncated: a 20×10 rectangle at size 2.0 gives 200 /
    // 5.2 = 38 dots, and an empty rectangle gives none.
    const int n = static_cast<int>(r.width() * r.height() / (size * size * 1.3));
    for (int i = 0; i < n; ++i) {
        const QPointF pt(r.left() + next() * r.width(), r.top() + next() * r.height());
        // Each dot scales the colour by a factor from 0.8 to 1.2, with each channel capped at 1,
        // so very light colours can only get darker and never brighter.
        const qreal shade = 0.8 + next() * 0.4;
        p.setBrush(QColor::fromRgbF(std::min(1.0, c.redF() * shade),
                                    std::min(1.0, c.greenF() * shade),
                                    std::min(1.0, c.blueF() * shade)));
        // Dots have a radius of 0.55 × size; any that stick out past r are cut off by the clip.
        p.drawEllipse(pt, size * 0.55, size * 0.55);
    }
    p.restore();
}

// A storage hopper: cylindrical body with a cone, lit from the left.
void hopper(QPainter& p, const QRectF& body, qreal coneHeight, qreal outlet, const QColor& steel,
            const QColor& fill, unsigned seed, qreal glassTop = 0.18, qreal glassHeight = 0.5) {
    // The highlight sits at 35% of the width and the right edge is darkest, which gives the
    // lighting from the left.
    QLinearGradient g(body.topLeft(), body.topRight());
    g.setColorAt(0, steel.lighter(125));
    g.setColorAt(0.35, steel.lighter(145));
    g.setColorAt(1, steel.darker(140));
    // The outline runs across the top, down the right side, in along the cone to an outlet of
    // width outlet centred coneHeight below the body, and back up the left side.
    QPainterPath path;
    path.moveTo(body.topLeft());
    path.lineTo(body.topRight());
    path.lineTo(body.bottomRight());
    path.lineTo(body.center().x() + outlet / 2, body.bottom() + coneHeight);
    path.lineTo(body.center().x() - outlet / 2, body.bottom() + coneHeight);
    path.lineTo(body.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(steel.darker(200), 1));
    p.setBrush(g);
    p.drawPath(path);
    // Sight glass showing the material.
    const QRectF glass(body.left() + body.width() * 0.3, body.top() + body.height() * glassTop,
                       body.width() * 0.4, body.height() * glassHeight);
    p.setBrush(fill);
    p.setPen(QPen(steel.darker(220), 1));
    p.drawRoundedRect(glass, 2, 2);
    // glassTop and glassHeight are fractions of the body height. Granules fill the glass inset by
    // 1 pixel except its top quarter, which shows only the plain fill as empty headroom.
    granules(p, glass.adjusted(1, glass.height() * 0.25, -1, -1), fill, seed, 2.0);
    // Roof and rim.
    p.setPen(QPen(steel.darker(200), 1));
    p.setBrush(steel.lighter(115));
    // The roof sits 4 pixels above the body and overhangs it by 2 pixels on each side.
    p.drawRect(QRectF(body.left() - 2, body.top() - 4, body.width() + 4, 4));
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    // A faint line marks the seam between the cylinder and the cone.
    p.drawLine(QPointF(body.left(), body.bottom()), QPointF(body.right(), body.bottom()));
}

void cloud(QPainter& p, QPointF c, qreal s) {
    p.setPen(Qt::NoPen);
    // Four translucent ellipses sized by s around c; where they overlap, the alpha adds up and the
    // cloud looks thicker.
    p.setBrush(QColor(255, 255, 255, 190));
    p.drawEllipse(c, 26 * s, 11 * s);
    p.drawEllipse(c + QPointF(-18 * s, 3 * s), 16 * s, 9 * s);
    p.drawEllipse(c + QPointF(16 * s, -5 * s), 18 * s, 12 * s);
    p.drawEllipse(c + QPointF(32 * s, 3 * s), 14 * s, 8 * s);
}

void bag(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath b;
    // The top is inset 8% of the width on each side and the bottom 4%; the quadratic side curves
    // reach 4% beyond r, so the bag bulges slightly past its rectangle.
    b.moveTo(r.left() + r.width() * 0.08, r.top());
    b.lineTo(r.right() - r.width() * 0.08, r.top());
    b.quadTo(r.right() + r.width() * 0.04, r.center().y(), r.right() - r.width() * 0.04,
             r.bottom());
    b.lineTo(r.left() + r.width() * 0.04, r.bottom());
    b.quadTo(r.left() - r.width() * 0.04, r.center().y(), r.left() + r.width() * 0.08, r.top());
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, c.lighter(115));
    g.setColorAt(1, c.darker(125));
    p.setPen(QPen(c.darker(170), 1));
    p.setBrush(g);
    p.drawPath(b);
    p.setPen(QPen(c.darker(150), 1));
    p.drawLine(QPointF(r.left() + r.width() * 0.2, r.top() + 3),
               QPointF(r.right() - r.width() * 0.2, r.top() + 3));
    // Label band.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 120, 60));
    // The label band is centred in the bag, 60% of its width and 20% of its height.
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.center().y() - r.height() * 0.1,
                      r.width() * 0.6, r.height() * 0.2));
}

// The plant in silhouette: four hoppers on a frame over a mixer.
void plantSilhouette(QPainter& p, const QRectF& r, const QColor& c) {
    // Everything is drawn in one flat colour. The width is split into fifths w: with r 100 wide, w
    // is 20 and the first hopper spans 11.6–28.4, so the four hoppers cover 0.5w to 4.5w.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal w = r.width() / 5.0;
    for (int i = 0; i < 4; ++i) {
        // The bodies take the top 45% of the height and their cones another 15%, narrowing to an
        // outlet 0.2w wide.
        const QRectF body(r.left() + w * 0.5 + i * w * 1.0 + w * 0.08, r.top(), w * 0.84,
                          r.height() * 0.45);
        QPainterPath h;
        h.moveTo(body.topLeft());
        h.lineTo(body.topRight());
        h.lineTo(body.bottomRight());
        h.lineTo(body.center().x() + w * 0.1, body.bottom() + r.height() * 0.15);
        h.lineTo(body.center().x() - w * 0.1, body.bottom() + r.height() * 0.15);
        h.lineTo(body.bottomLeft());
        h.closeSubpath();
        p.drawPath(h);
    }
    // A beam at 62% of the height, the mixer from 70% to 88%, and five legs 2.5 pixels wide from
    // the beam down to r's bottom.
    p.drawRect(QRectF(r.left() + w * 0.3, r.top() + r.height() * 0.62, r.width() - w * 0.6,
                      r.height() * 0.05));
    p.drawRoundedRect(
        QRectF(r.left() + w * 1.3, r.top() + r.height() * 0.7, w * 2.4, r.height() * 0.18), 6, 6);
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(r.left() + w * 0.35 + i * w * 1.05, r.top() + r.height() * 0.62, 2.5,
                          r.height() * 0.38));
}

} // namespace

// A 720×480 scene painted back to front, so each layer covers the one before it and the order of
// steps decides what shows.
QImage mainPicture() {
    QImage img = canvas(720, 480);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Sky, hills, ground.
    vGradient(p, QRectF(0, 0, 720, 340), QColor(0x5B, 0xA7, 0xE0), QColor(0xE4, 0xF3, 0xFB));
    QRadialGradient sun(QPointF(610, 70), 90);
    sun.setColorAt(0, QColor(255, 250, 220, 230));
    sun.setColorAt(0.25, QColor(255, 240, 190, 140));
    sun.setColorAt(1, QColor(255, 240, 190, 0));
    p.fillRect(QRectF(480, 0, 240, 200), sun);
    cloud(p, QPointF(110, 60), 1.2);
    cloud(p, QPointF(470, 40), 0.9);
    cloud(p, QPointF(680, 150), 0.7);
    QPainterPath hills;
    hills.moveTo(0, 320);
    hills.cubicTo(120, 270, 220, 300, 330, 290);
    hills.cubicTo(450, 280, 560, 250, 720, 295);
    hills.lineTo(720, 345);
    hills.lineTo(0, 345);
    hills.closeSubpath();
    QLinearGradient hg(0, 250, 0, 345);
    hg.setColorAt(0, QColor(0x7F, 0xB0, 0x6A));
    hg.setColorAt(1, QColor(0x4E, 0x86, 0x45));
    p.setPen(Qt::NoPen);
    p.setBrush(hg);
    p.drawPath(hills);
    // The ground starts at 340, 5 pixels above the bottom of the hills path, so it covers the
    // hills' straight lower edge.
    vGradient(p, QRectF(0, 340, 720, 140), QColor(0xB9, 0xB6, 0xAE), QColor(0x86, 0x83, 0x7C));
    p.setPen(QPen(QColor(255, 255, 255, 50), 1));
    // Starting x at -200 lets every stripe that crosses the ground strip be drawn; each runs from
    // (x + 200, 340) down to (x, 480), and parts off the canvas are clipped.
    for (int x = -200; x < 720; x += 60)
        p.drawLine(QPointF(x + 200, 340), QPointF(x, 480));

    // Steel frame carrying the hoppers.
    const QColor steel(0x9A, 0xA5, 0xB1);
    const QColor frame(0x3E, 0x5C, 0x7A);
    p.setPen(QPen(frame, 4));
    // Five columns 68 pixels apart at x 158–430, matching the hopper pitch: hopper i spans 164 +
    // 68i to 220 + 68i, between columns i and i + 1.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(158 + i * 68, 228), QPointF(158 + i * 68, 372));
    p.setPen(QPen(frame, 5));
    p.drawLine(QPointF(150, 228), QPointF(438, 228));
    p.drawLine(QPointF(150, 300), QPointF(438, 300));
    p.setPen(QPen(frame.lighter(130), 2));
    // Cross braces form an X between each pair of neighbouring columns, from the lower beam at 300
    // down to 372.
    for (int i = 0; i < 4; ++i) {
        p.drawLine(QPointF(158 + i * 68, 300), QPointF(226 + i * 68, 372));
        p.drawLine(QPointF(226 + i * 68, 300), QPointF(158 + i * 68, 372));
    }

    // Inclined feed conveyor from the ground to the hopper tops.
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 9, Qt::SolidLine, Qt::RoundCap));
    // The belt is stroked twice along the same line, first wide and grey and then thin and dark,
    // which gives a belt with light edges.
    p.drawLine(QPointF(40, 400), QPointF(170, 70));
    p.setPen(QPen(QColor(0x2B, 0x2B, 0x2B), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 400), QPointF(170, 70));
    p.setPen(QPen(frame, 3));
    for (int i = 1; i < 4; ++i) {
        // Three legs at the quarter points of the conveyor, for example i = 1 gives (72.5, 317.5),
        // each dropping to the ground at 400.
        const QPointF top(40 + 130 * i / 4.0, 400 - 330 * i / 4.0);
        p.drawLine(top, QPointF(top.x(), 400));
    }
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(170, 70), QPointF(430, 70));

    // The four hoppers.
    for (int i = 0; i < 4; ++i) {
        // Seeds 1 to 4 give each hopper its own granule pattern.
        const QRectF body(164 + i * 68, 86, 56, 112);
        hopper(p, body, 28, 10, steel, kMaterial[static_cast<std::size_t>(i)], unsigned(i + 1),
               0.16, 0.6);
        // Weigh hopper below.
        p.setPen(QPen(steel.darker(200), 1));
        QLinearGradient wg(QPointF(body.left(), 0), QPointF(body.right(), 0));
        wg.setColorAt(0, QColor(0xE0, 0x9A, 0x2A).lighter(120));
        wg.setColorAt(1, QColor(0xC0, 0x78, 0x10));
        p.setBrush(wg);
        // The weigh hopper is 36 wide, offset 10 into a 56-wide body, so it sits centred under it.
        p.drawRoundedRect(QRectF(body.left() + 10, 236, 36, 40), 3, 3);
        QFont f(u"DejaVu Sans"_s);
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1A, 0x2A, 0x3A));
        // The material name sits over the hopper top in a box 6 pixels wider than the body on each
        // side.
        p.drawText(QRectF(body.left() - 6, 88, body.width() + 12, 14), Qt::AlignCenter,
                   QString::fromLatin1(kMaterialName[static_cast<std::size_t>(i)]));
        p.setPen(Qt::white);
        p.setBrush(QColor(0x1E, 0x6F, 0xD9));
        p.drawEllipse(QPointF(body.center().x(), 250), 8, 8);
        p.drawText(QRectF(body.center().x() - 8, 242, 16, 16), Qt::AlignCenter,
                   QString::number(i + 1));
        // Chute into the mixer.
        p.setPen(QPen(QColor(0x6B, 0x72, 0x7A), 5, Qt::SolidLine, Qt::RoundCap));
        // The chutes end at 294 + (i − 1.5) × 14, which is 273, 287, 301 and 315, spread over the
        // top of the drum, whose centre is at x 294.
        p.drawLine(QPointF(body.center().x(), 276), QPointF(294 + (i - 1.5) * 14, 312));
    }

    // The mixer drum and its motor.
    QRectF drum(214, 312, 160, 42);
    QLinearGradient dg(drum.topLeft(), drum.bottomLeft());
    dg.setColorAt(0, QColor(0x2F, 0x8F, 0x5A).lighter(140));
    dg.setColorAt(0.4, QColor(0x2F, 0x8F, 0x5A));
    dg.setColorAt(1, QColor(0x1C, 0x5A, 0x38));
    p.setPen(QPen(QColor(0x14, 0x40, 0x28), 1.5));
    p.setBrush(dg);
    p.drawRoundedRect(drum, 20, 20);
    p.setPen(QPen(QColor(255, 255, 255, 70), 2));
    // Five slanted highlights 26 pixels apart, each leaning 8 pixels to the left toward the
    // bottom.
    for (int i = 1; i < 6; ++i)
        p.drawLine(QPointF(drum.left() + i * 26, drum.top() + 4),
                   QPointF(drum.left() + i * 26 - 8, drum.bottom() - 4));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
    p.setBrush(QColor(0x4A, 0x55, 0x60));
    // The motor housing starts 2 pixels to the right of the drum, which ends at x 374.
    p.drawRoundedRect(QRectF(376, 320, 30, 26), 4, 4);
    p.setBrush(QColor(0x70, 0x7B, 0x86));
    p.drawRect(QRectF(380, 324, 22, 18));

    // Discharge into a bag on the scale; filled bags on a pallet.
    p.setPen(QPen(QColor(0x6B, 0x72, 0x7A), 8));
    p.drawLine(QPointF(294, 354), QPointF(294, 378));
    // The discharge at x 294 lines up with the drum centre and fills the bag standing on the
    // scale.
    bag(p, QRectF(272, 380, 44, 56), QColor(0xF2, 0xEE, 0xE2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x44, 0x44, 0x44));
    p.drawRect(QRectF(262, 436, 64, 8));
    p.setBrush(QColor(0x9C, 0x6B, 0x3C));
    p.drawRect(QRectF(356, 434, 150, 10));
    // Row r holds 3 − r bags and is shifted 23 pixels right and 30 up, giving 3 + 2 + 1 = 6 bags;
    // the higher rows are drawn over the lower ones.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3 - row; ++col)
            bag(p, QRectF(362 + col * 46 + row * 23, 400 - row * 30, 44, 34),
                QColor(0xF2, 0xEE, 0xE2));

    // Control room with its screen.
    QRectF room(520, 246, 170, 124);
    vGradient(p, room, QColor(0xF5, 0xF3, 0xEE), QColor(0xD8, 0xD4, 0xCA));
    p.setPen(QPen(QColor(0x7A, 0x75, 0x6C), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(room);
    p.setBrush(QColor(0xB2, 0x3A, 0x2E));
    QPainterPath roof;
    roof.moveTo(510, 250);
    roof.lineTo(605, 222);
    roof.lineTo(700, 250);
    roof.closeSubpath();
    p.drawPath(roof);
    QRectF window(540, 270, 90, 54);
    vGradient(p, window, QColor(0x9F, 0xD2, 0xF2), QColor(0x5E, 0x9C, 0xC8));
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(window);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x22, 0x36));
    p.drawRect(QRectF(556, 290, 40, 26));
    p.setBrush(QColor(0x39, 0xC6, 0x7A));
    // Bars of height (i + 2) × 2.6, from 5.2 to 13, all with their bottoms at y 308.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(560 + i * 9, 308 - (i + 2) * 2.6, 6, (i + 2) * 2.6));
    p.setBrush(QColor(0x6B, 0x4A, 0x2E));
    // A door on the right of the room, reaching down to the room's bottom at 370.
    p.drawRect(QRectF(646, 300, 28, 70));

    // Product name.
    QFont big(u"DejaVu Sans"_s);
    big.setPixelSize(34);
    big.setBold(true);
    p.setFont(big);
    // The shadow is drawn first, 2 pixels right and down, so the coloured text lies on top of it;
    // the later scenes use the same pattern with a 1-pixel offset.
    p.setPen(QColor(0, 0, 0, 70));
    p.drawText(QRectF(462, 96, 250, 44), Qt::AlignRight | Qt::AlignVCenter, u"BlendPlant"_s);
    p.setPen(QColor(0x0D, 0x3B, 0x66));
    p.drawText(QRectF(460, 94, 250, 44), Qt::AlignRight | Qt::AlignVCenter, u"BlendPlant"_s);
    p.setFont(thaiFont(17, true));
    p.setPen(QColor(0x1B, 0x4F, 0x7E));
    p.drawText(QRectF(380, 138, 330, 28), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromUtf8("ระบบควบคุมการผสมปุ๋ยเม็ด"));
    p.setPen(QPen(QColor(0x1E, 0x6F, 0xD9), 3));
    p.drawLine(QPointF(560, 170), QPointF(710, 170));
    // The painter is ended before the image is returned so that all painting is complete.
    p.end();
    return img;
}

QImage goodbyePicture() {
    // A 175×125 picture: a three-stop sky, a low sun, the plant in silhouette and a greeting line.
    QImage img = canvas(175, 125);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 125);
    sky.setColorAt(0, QColor(0x3B, 0x2A, 0x6B));
    sky.setColorAt(0.55, QColor(0xE0, 0x6C, 0x4A));
    sky.setColorAt(1, QColor(0xF7, 0xC2, 0x6B));
    p.fillRect(img.rect(), sky);
    QRadialGradient sun(QPointF(120, 86), 30);
    sun.setColorAt(0, QColor(255, 236, 170));
    sun.setColorAt(0.6, QColor(255, 200, 110, 220));
    sun.setColorAt(1, QColor(255, 180, 90, 0));
    p.fillRect(QRectF(80, 50, 80, 75), sun);
    // Twelve star dots placed by modular arithmetic rather than at random, so they never move
    // between runs: i = 1 gives (56, 33) with alpha 187.
    for (int i = 0; i < 12; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150 + (i * 37) % 100));
        p.drawEllipse(QPointF((i * 53) % 170 + 3, (i * 29) % 40 + 4), 0.9, 0.9);
    }
    // The silhouette has the same colour as the ground strip drawn next, so the two merge into one
    // dark shape.
    plantSilhouette(p, QRectF(8, 52, 100, 62), QColor(0x22, 0x16, 0x3A));
    p.fillRect(QRectF(0, 112, 175, 13), QColor(0x22, 0x16, 0x3A));
    p.setFont(thaiFont(15, true));
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(1, 9, 175, 24), Qt::AlignCenter, QString::fromUtf8("แล้วพบกันใหม่"));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 8, 175, 24), Qt::AlignCenter, QString::fromUtf8("แล้วพบกันใหม่"));
    p.end();
    return img;
}

QImage welcomePicture() {
    // A 225×175 picture with the plant silhouette on the right and the text on the left.
    QImage img = canvas(225, 175);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    vGradient(p, QRectF(0, 0, 225, 175), QColor(0x4F, 0x9C, 0xE0), QColor(0xDD, 0xF0, 0xFA));
    QRadialGradient sun(QPointF(185, 40), 40);
    sun.setColorAt(0, QColor(255, 252, 230));
    sun.setColorAt(0.35, QColor(255, 240, 180, 220));
    sun.setColorAt(1, QColor(255, 240, 180, 0));
    p.fillRect(QRectF(140, 0, 85, 85), sun);
    cloud(p, QPointF(50, 30), 0.6);
    QPainterPath ground;
    ground.moveTo(0, 140);
    ground.cubicTo(70, 126, 150, 134, 225, 128);
    ground.lineTo(225, 175);
    ground.lineTo(0, 175);
    ground.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5E, 0x9A, 0x50));
    p.drawPath(ground);
    // The silhouette box ends at y 136, a little below the ground curve, so its legs look planted
    // in the grass drawn just before.
    plantSilhouette(p, QRectF(110, 66, 100, 70), QColor(0x2C, 0x4A, 0x6B));
    p.setFont(thaiFont(22, true));
    p.setPen(QColor(0, 0, 0, 70));
    p.drawText(QRectF(9, 55, 120, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("ยินดีต้อนรับ"));
    p.setPen(Qt::white);
    p.drawText(QRectF(8, 54, 120, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("ยินดีต้อนรับ"));
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x0D, 0x3B, 0x66));
    p.drawText(QRectF(10, 88, 120, 20), Qt::AlignLeft | Qt::AlignVCenter, u"BlendPlant"_s);
    p.setFont(thaiFont(11));
    p.setPen(Qt::white);
    p.drawText(QRectF(10, 150, 205, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("คลิกที่ภาพเพื่ออ่านข้อความต้อนรับ"));
    p.end();
    return img;
}

QImage mixDiagram() {
    // A 450×300 diagram: a grid, four hoppers over a mixer, a bag scale, a lamp panel and a dark
    // strip along the bottom.
    QImage img = canvas(450, 300);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    vGradient(p, QRectF(0, 0, 450, 300), QColor(0x1B, 0x3A, 0x5C), QColor(0x0B, 0x18, 0x28));
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    // The grid lines sit on half-pixel offsets, so each 1-pixel line falls on a single pixel row
    // or column instead of being smeared across two by antialiasing. They stop at 280, where the
    // bottom strip begins.
    for (int x = 0; x < 450; x += 15)
        p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, 280));
    for (int y = 0; y < 280; y += 15)
        p.drawLine(QPointF(0, y + 0.5), QPointF(450, y + 0.5));

    const QColor steel(0x8C, 0x9A, 0xA8);
    const QColor beam(0x5D, 0x7A, 0x99);
    // Frame beam carrying the hoppers on load cells.
    p.setPen(Qt::NoPen);
    p.setBrush(beam);
    // The beam runs from x 58 to 286, with posts at both ends reaching from 12 to 162.
    p.drawRect(QRectF(58, 122, 228, 5));
    p.drawRect(QRectF(58, 12, 4, 150));
    p.drawRect(QRectF(282, 12, 4, 150));

    // Four hoppers, each standing over its column of fields (54 wide from x 64).
    for (int n = 0; n < 4; ++n) {
        // Body n spans 68 + 54n to 114 + 54n. Seeds 11 to 14 give granule patterns that differ
        // from mainPicture's.
        const qreal x = 64 + 54 * n;
        const QRectF body(x + 4, 18, 46, 100);
        hopper(p, body, 22, 10, steel, kMaterial[static_cast<std::size_t>(n)], unsigned(n + 11),
               0.08, 0.4);
        // Load cells.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0xB4, 0x29));
        // The load cells straddle the two body edges at y 116–122, resting on the beam that begins
        // at 122.
        p.drawRect(QRectF(body.left() - 1, 116, 6, 6));
        p.drawRect(QRectF(body.right() - 5, 116, 6, 6));
        // Number badge on the roof.
        p.setBrush(QColor(0x1E, 0x6F, 0xD9));
        p.setPen(QPen(Qt::white, 1));
        // The badge centre at y 10 lies above the roof, which sits from 14 to 18.
        p.drawEllipse(QPointF(body.center().x(), 10), 6, 6);
        QFont f(u"DejaVu Sans"_s);
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(body.center().x() - 6, 4, 12, 12), Qt::AlignCenter,
                   QString::number(n + 1));
        // Gate and chute to the mixer inlet.
        p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1));
        p.setBrush(QColor(0xC0, 0x39, 0x2B));
        // The body ends at 118 and its cone adds 22, so the gate at y 140 closes the outlet
        // exactly.
        p.drawRect(QRectF(body.center().x() - 7, 140, 14, 6));
        p.setPen(QPen(QColor(0x7A, 0x86, 0x92), 5, Qt::SolidLine, Qt::FlatCap));
        // The chutes end at 172 + (n − 1.5) × 10, which is 157, 167, 177 and 187, on the top of
        // the drum, whose centre is at x 172.
        p.drawLine(QPointF(body.center().x(), 146), QPointF(172 + (n - 1.5) * 10, 168));
    }

    // The mixer: a horizontal drum with paddles, its motor on the right.
    const QRectF drum(96, 168, 152, 48);
    QLinearGradient dg(drum.topLeft(), drum.bottomLeft());
    dg.setColorAt(0, QColor(0x3A, 0xA8, 0x6B));
    dg.setColorAt(0.45, QColor(0x24, 0x7A, 0x4A));
    dg.setColorAt(1, QColor(0x13, 0x45, 0x2A));
    p.setPen(QPen(QColor(0x0C, 0x2E, 0x1B), 1.5));
    p.setBrush(dg);
    p.drawRoundedRect(drum, 22, 22);
    p.setPen(QPen(QColor(255, 255, 255, 60), 2));
    p.drawLine(QPointF(drum.left() + 18, drum.center().y()),
               QPointF(drum.right() - 18, drum.center().y()));
    for (int i = 1; i < 6; ++i) {
        // A paddle pitch of 25.3 fits five paddles evenly across the 152-pixel drum.
        const qreal px = drum.left() + i * 25.3;
        p.drawLine(QPointF(px - 6, drum.top() + 8), QPointF(px + 6, drum.bottom() - 8));
    }
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1));
    p.setBrush(QColor(0x55, 0x62, 0x70));
    // A short shaft at the drum's right end, x 248, leads into the ribbed motor.
    p.drawRect(QRectF(248, 188, 8, 8));
    p.setBrush(QColor(0x45, 0x52, 0x60));
    p.drawRoundedRect(QRectF(256, 178, 32, 28), 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 50), 1));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(260 + i * 6, 181), QPointF(260 + i * 6, 203));

    // Discharge gate, bag and bag scale.
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1));
    p.setBrush(QColor(0xC0, 0x39, 0x2B));
    // The discharge gate is centred at x 172 under the drum, above the chute and the bag.
    p.drawRect(QRectF(162, 216, 20, 8));
    p.setPen(QPen(QColor(0x7A, 0x86, 0x92), 8, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(172, 224), QPointF(172, 236));
    bag(p, QRectF(150, 236, 44, 38), QColor(0xEE, 0xE9, 0xDA));
    p.setPen(Qt::NoPen);
    p.setBrush(beam);
    p.drawRect(QRectF(138, 274, 68, 5));

    // Control panel behind the Stop button.
    const QRectF panel(340, 30, 84, 120);
    vGradient(p, panel, QColor(0x3C, 0x4B, 0x5C), QColor(0x28, 0x34, 0x42));
    p.setPen(QPen(QColor(0x6E, 0x80, 0x94), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(panel, 4, 4);
    // lamps and lampNames are read with the same index 0–2, so both must keep three entries; lamp
    // i sits at x 356 + 26i with its name 8 pixels below.
    const QColor lamps[] = {QColor(0x39, 0xD3, 0x6B), QColor(0xF5, 0xC2, 0x31),
                            QColor(0xE7, 0x4C, 0x3C)};
    for (int i = 0; i < 3; ++i) {
        QRadialGradient lg(QPointF(356 + i * 26, 112), 6);
        lg.setColorAt(0, lamps[i].lighter(150));
        lg.setColorAt(1, lamps[i].darker(130));
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.setBrush(lg);
        p.drawEllipse(QPointF(356 + i * 26, 112), 5.5, 5.5);
    }
    p.setPen(QColor(0xC8, 0xD4, 0xE0));
    QFont small(u"DejaVu Sans"_s);
    small.setPixelSize(7);
    p.setFont(small);
    const char* const lampNames[] = {"RUN", "READY", "ALARM"};
    for (int i = 0; i < 3; ++i)
        p.drawText(QRectF(356 + i * 26 - 13, 120, 26, 10), Qt::AlignCenter,
                   QString::fromLatin1(lampNames[i]));

    // Strip under the information line.
    p.fillRect(QRectF(0, 280, 450, 20), QColor(0x08, 0x12, 0x1E));
    p.setPen(QPen(QColor(0x1E, 0x6F, 0xD9), 2));
    p.drawLine(QPointF(0, 280), QPointF(450, 280));
    p.end();
    return img;
}

QImage noImagePicture() {
    // A 240×180 placeholder: a dashed border inset 8 pixels, a framed landscape struck through,
    // and two lines of text.
    QImage img = canvas(240, 180);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    vGradient(p, QRectF(0, 0, 240, 180), QColor(0xF4, 0xF5, 0xF7), QColor(0xE2, 0xE5, 0xEA));
    p.setPen(QPen(QColor(0xA8, 0xB0, 0xBA), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 8, 224, 164), 10, 10);
    // A picture frame with mountains and sun, struck through.
    const QRectF frame(80, 34, 80, 62);
    p.setPen(QPen(QColor(0x8A, 0x94, 0xA0), 3));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawRoundedRect(frame, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB8, 0xC0, 0xCA));
    QPainterPath m;
    m.moveTo(86, 90);
    m.lineTo(106, 62);
    m.lineTo(120, 78);
    m.lineTo(132, 66);
    m.lineTo(154, 90);
    m.closeSubpath();
    p.drawPath(m);
    p.drawEllipse(QPointF(140, 50), 6, 6);
    p.setPen(QPen(QColor(0xD3, 0x3B, 0x3B), 4, Qt::SolidLine, Qt::RoundCap));
    // The strike runs 8 pixels past the frame on both the left and the right, from below left to
    // above right.
    p.drawLine(QPointF(72, 104), QPointF(168, 26));
    p.setFont(thaiFont(18, true));
    p.setPen(QColor(0x5A, 0x64, 0x70));
    p.drawText(QRectF(0, 112, 240, 30), Qt::AlignCenter, QString::fromUtf8("ไม่มีรูปภาพ"));
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(0x8A, 0x94, 0xA0));
    p.drawText(QRectF(0, 140, 240, 18), Qt::AlignCenter, u"no image"_s);
    p.end();
    return img;
}

QImage programIcon(int size) {
    // Unlike canvas, this image starts fully transparent so that the rounded tile's corners stay
    // clear in the PNG files.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything is drawn in a 64-unit space scaled by size / 64, so programIcon(256) is the
    // 64-pixel design at four times the scale.
    p.scale(size / 64.0, size / 64.0);
    const QRectF tile(2, 2, 60, 60);
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    g.setColorAt(0, QColor(0x3D, 0x8B, 0xF0));
    g.setColorAt(1, QColor(0x15, 0x4C, 0x9E));
    p.setPen(QPen(QColor(0x0E, 0x35, 0x70), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(tile, 13, 13);
    for (int i = 0; i < 4; ++i) {
        // Four small hoppers 10 wide at a pitch of 12, from x 9 to 55, coloured from kMaterial in
        // order.
        const QRectF body(9 + i * 12, 10, 10, 18);
        QPainterPath h;
        h.moveTo(body.topLeft());
        h.lineTo(body.topRight());
        h.lineTo(body.bottomRight());
        h.lineTo(body.center().x() + 1.5, body.bottom() + 6);
        h.lineTo(body.center().x() - 1.5, body.bottom() + 6);
        h.lineTo(body.bottomLeft());
        h.closeSubpath();
        p.setPen(QPen(QColor(0x0E, 0x35, 0x70), 0.8));
        // The hopper at index 1 is lightened much more than the others, 170 against 110.
        p.setBrush(kMaterial[static_cast<std::size_t>(i)].lighter(i == 1 ? 170 : 110));
        p.drawPath(h);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRect(QRectF(8, 36, 48, 2.5));
    QLinearGradient mg(QPointF(0, 40), QPointF(0, 54));
    mg.setColorAt(0, QColor(0x5C, 0xD6, 0x8A));
    mg.setColorAt(1, QColor(0x23, 0x8A, 0x4E));
    p.setBrush(mg);
    p.setPen(QPen(QColor(0x0C, 0x3A, 0x20), 1));
    p.drawRoundedRect(QRectF(14, 40, 36, 14), 7, 7);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
    // Four slanted highlights 7 units apart across the mixer.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(21 + i * 7, 43), QPointF(18 + i * 7, 51));
    p.end();
    return img;
}

} // namespace drawlib
