/*
 * Resolves a picture name to a file and shows it in a modal dialog that closes when the mouse is
 * released over the picture. imageFile trims the name, looks under the IMAGE folder of CDRV1 and
 * falls back to the library's noimage.bmp; SHOWIMAGE builds an ImageDialog with that path and runs
 * it.
 */
#include "masterdata/screens/showimage.h"

#include "data/paths.h"
#include "data/settings.h"
#include "ui/widgets/library.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <string>

namespace bp {

QString imageFile(const Settings& settings, std::string_view fileName) {
    // An empty or all-blank name skips the search and goes straight to the fallback.
    const auto first = fileName.find_first_not_of(' ');
    if (first != std::string_view::npos) {
        // Trims blanks at both ends: "  A.BMP " becomes "A.BMP".
        const std::string name(fileName.substr(first, fileName.find_last_not_of(' ') - first + 1));
        const std::string found = findExisting(realPath(settings.CDRV1, "IMAGE\\" + name));
        if (!found.empty())
            return QString::fromStdString(found);
    }
    return libraryFile(u".\\library\\noimage.bmp");
}

ImageDialog::ImageDialog(const QString& picture, std::string_view caption, QWidget* parent)
    : DialogBase("  " + std::string(caption), parent) {
    auto* layout = new QVBoxLayout(this);
    picture_ = new QLabel(this);
    QPixmap pix;
    // When the path is empty or the file does not load, a blank 160 by 120 area is left so there
    // is still something to click to close the dialog.
    if (!picture.isEmpty() && pix.load(picture))
        picture_->setPixmap(pix);
    else
        picture_->setMinimumSize(160, 120);
    picture_->setCursor(Qt::PointingHandCursor);
    picture_->installEventFilter(this);
    layout->addWidget(picture_);
}

bool ImageDialog::eventFilter(QObject* watched, QEvent* event) {
    // A release, not a press, closes the dialog, and the event is consumed.
    if (watched == picture_ && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return DialogBase::eventFilter(watched, event);
}

void SHOWIMAGE(const Settings& settings, std::string_view fileName, std::string_view caption,
               QWidget* parent) {
    ImageDialog dialog(imageFile(settings, fileName), caption, parent);
    dialog.exec();
}

} // namespace bp
