// drawlib <folder>: writes every picture of the library into folder.
#include "draw.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// One library picture: the file name it is saved under, the colour of its tile, and the name
// handed to drawlib::glyph to choose the symbol drawn on it.
struct Button {
    const char* file;
    QColor base;
    const char* glyph;
};

// The format comes only from the extension, so a name ending in ".png" (any case) gives PNG and
// every other name, "MAIN.BMP" included, gives BMP. On failure it prints the writer's error and
// returns false instead of stopping, so the caller can still write the remaining pictures.
bool save(const QImage& img, const QDir& dir, const QString& name) {
    // Stored as 24-bit bitmaps, which every viewer and toolkit reads.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    // The RGB888 copy has no alpha channel, so even a PNG written here is opaque; main writes the
    // program icon with its own QImageWriter for that reason.
    QImageWriter w(dir.filePath(name),
                   name.endsWith(u".png"_s, Qt::CaseInsensitive) ? "png" : "bmp");
    if (!w.write(rgb)) {
        std::fprintf(stderr, "drawlib: cannot write %s: %s\n", qPrintable(name),
                     qPrintable(w.errorString()));
        return false;
    }
    return true;
}

// A contact sheet of the library's button pictures at twice their size, for review.
bool sheet(const QString& folder, const QString& out) {
    const QDir dir(folder);
    // The sheet holds pictures in file-name order, and only files with a .bmp extension take part;
    // PNG files in the folder, such as the program icon, are ignored.
    const QStringList files = dir.entryList({u"*.bmp"_s, u"*.BMP"_s}, QDir::Files, QDir::Name);
    QList<QImage> small;
    QStringList names;
    for (const QString& f : files) {
        QImage img(dir.filePath(f));
        // Pictures at most 64 pixels wide count as buttons and are doubled, so a 32×32 tile
        // becomes 64×64. Wider ones are written next to out: with out "sheet.png" and file
        // "MAIN.BMP" the result is "sheet-MAIN.png". Files that fail to load are skipped without a
        // message.
        if (!img.isNull() && img.width() <= 64) {
            small << img.scaled(img.size() * 2);
            names << f;
        } else if (!img.isNull()) {
            // Large pictures go beside the sheet as PNG files.
            img.save(out.left(out.lastIndexOf(u'.')) + u'-' + QFileInfo(f).completeBaseName() +
                     u".png"_s);
        }
    }
    // Rows are rounded up, so 37 small pictures give (37 + 7) / 8 = 5 rows and an 880×550 sheet;
    // with no small pictures the height is zero and the image is null.
    const int cols = 8, cell = 110;
    QImage s(cols * cell, int((small.size() + cols - 1) / cols) * cell, QImage::Format_RGB32);
    s.fill(Qt::white);
    QPainter p(&s);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < small.size(); ++i) {
        const int x = (i % cols) * cell, y = (i / cols) * cell;
        // Each picture is centred across its 110-pixel cell, 6 pixels from the top; a 64-pixel
        // doubled tile starts (110 - 64) / 2 = 23 pixels in. Its name goes in a 16-pixel band 90
        // pixels down.
        p.drawImage(x + (cell - small[i].width()) / 2, y + 6, small[i]);
        p.drawText(QRect(x, y + 90, cell, 16), Qt::AlignCenter, names[i]);
    }
    // Painting is ended before the save so that the image holds every drawn stroke.
    p.end();
    return s.save(out);
}

} // namespace

int main(int argc, char** argv) {
    // A QGuiApplication must exist before fonts and text can be used with QPainter, which the
    // sheet and the pictures both need.
    QGuiApplication app(argc, argv);
    // The sheet mode is tested first and needs exactly three arguments after the program name; it
    // returns 0 on success and 1 on failure.
    if (argc == 4 && QString::fromLatin1(argv[1]) == u"--sheet"_s)
        return sheet(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(
            stderr,
            "usage: drawlib <library folder>\n       drawlib --sheet <library folder> <out.png>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Missing folders are created together with any missing parents; an existing folder is used as
    // it is.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "drawlib: cannot create %s\n", argv[1]);
        return 1;
    }

    const QColor blue(0x1E, 0x6F, 0xD9), teal(0x0E, 0x9A, 0xA7), orange(0xE8, 0x7B, 0x1E),
        green(0x2E, 0x9E, 0x4F), slate(0x4A, 0x5D, 0x75), purple(0x7B, 0x4F, 0xC9),
        indigo(0x3F, 0x51, 0xB5), graphite(0x45, 0x4B, 0x54), amber(0xE0, 0xA1, 0x12),
        red(0xD3, 0x3B, 0x3B), brown(0x8D, 0x6E, 0x4C), cyan(0x11, 0x86, 0xC4);

    // Several entries share both colour and glyph, for example "save.bmp" and "PopSave.bmp", so
    // they give identical pictures under different names.
    const Button buttons[] = {
        // Main window toolbar.
        {"Process.bmp", blue, "process"},
        {"Internet.bmp", teal, "internet"},
        {"Control.bmp", orange, "control"},
        {"Report.bmp", green, "report"},
        {"index.bmp", slate, "database"},
        {"clock.bmp", purple, "clock"},
        {"varia.bmp", indigo, "sliders"},
        {"Calc.bmp", graphite, "calc"},
        {"printer.bmp", slate, "printer"},
        {"note.bmp", amber, "note"},
        {"exit.bmp", red, "exit"},
        // Production screen.
        {"zero.bmp", cyan, "zero"},
        {"renew.bmp", teal, "renew"},
        {"top.bmp", blue, "first"},
        {"back.bmp", blue, "prev"},
        {"next.bmp", blue, "next"},
        {"bottom.bmp", blue, "last"},
        {"new.bmp", green, "new"},
        {"edit.bmp", amber, "edit"},
        {"delete.bmp", red, "delete"},
        {"search.bmp", indigo, "search"},
        {"save.bmp", green, "save"},
        {"cancel.bmp", red, "cancel"},
        {"print.bmp", slate, "printer"},
        // Dialog buttons.
        {"PopSave.bmp", green, "save"},
        {"PopCan.bmp", red, "cancel"},
        {"PopBat.bmp", purple, "batches"},
        {"RepPrint.bmp", graphite, "barcode"},
        {"PopSeek.bmp", indigo, "search"},
        {"PopOk.bmp", green, "ok"},
        {"PopTop.bmp", blue, "up"},
        {"PopBut.bmp", blue, "down"},
        {"PopAdd.bmp", green, "add"},
        {"PopEdit.bmp", amber, "edit"},
        {"PopDel.bmp", red, "delete"},
        {"PopPass.bmp", brown, "key"},
        {"PopTrus.bmp", purple, "shield"},
    };
    // Results are combined with &=, so a single failed write does not stop the others but still
    // makes the exit code 1.
    bool ok = true;
    for (const Button& b : buttons)
        ok &= save(drawlib::iconTile(b.base, drawlib::glyph(QString::fromLatin1(b.glyph))), dir,
                   QString::fromLatin1(b.file));

    // The large pictures also go through save, so they are stored as 24-bit BMP without alpha.
    ok &= save(drawlib::mainPicture(), dir, u"MAIN.BMP"_s);
    ok &= save(drawlib::goodbyePicture(), dir, u"goodbye.bmp"_s);
    ok &= save(drawlib::welcomePicture(), dir, u"welcome.bmp"_s);
    ok &= save(drawlib::mixDiagram(), dir, u"mix.bmp"_s);
    ok &= save(drawlib::noImagePicture(), dir, u"noimage.bmp"_s);
    // The icon keeps its transparency as a PNG; the bitmap copy is for the library.
    {
        // Written directly rather than through save, which would drop the alpha channel; a failure
        // here prints no message of its own and only clears ok.
        QImageWriter w(dir.filePath(u"blendplant.png"_s), "png");
        ok &= w.write(drawlib::programIcon(64));
        QImageWriter big(dir.filePath(u"blendplant-256.png"_s), "png");
        ok &= big.write(drawlib::programIcon(256));
    }
    std::printf("drawlib: %s %s\n", ok ? "wrote pictures to" : "failed writing to",
                qPrintable(dir.absolutePath()));
    return ok ? 0 : 1;
}
