#include "ui/widgets/picturebutton.h"

#include "platform/cp874.h"
#include "ui/widgets/library.h"

#include <QFileInfo>
#include <QPixmap>

namespace bp {

PictureButton::PictureButton(const QString& picture, QWidget* parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, but a click leaves the focus where it is: a field that
    // refuses to be left never stands between the operator and Cancel, and
    // Save checks the field being left exactly once.
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    path_ = libraryFile(picture);
    QPixmap pix;
    if (!path_.isEmpty())
        loaded_ = pix.load(path_);
    if (loaded_) {
        setIcon(QIcon(pix));
        setIconSize(pix.size());
        setFixedSize(pix.size() + QSize(8, 8));
    } else {
        path_.clear();
        setText(QFileInfo(QString(picture).replace(u'\\', u'/')).completeBaseName());
        setFixedSize(32, 32);
    }
}

PictureButton::PictureButton(const QString& picture, std::string_view tooltip, QWidget* parent)
    : PictureButton(picture, parent) {
    setTip(tooltip);
}

void PictureButton::setTip(std::string_view tooltip) {
    setToolTip(fromCp874(tooltip));
}

void PictureButton::setStatusText(std::string_view text) {
    setStatusTip(fromCp874(text));
}

PictureButton* makeSaveButton(QWidget* parent) {
    return new PictureButton(QStringLiteral(".\\library\\PopSave.bmp"), cp874("บันทึกข้อมูลนี้"), parent);
}

PictureButton* makeCancelButton(QWidget* parent) {
    return new PictureButton(QStringLiteral(".\\library\\PopCan.bmp"), cp874("ยกเลิกการทำงาน"),
                             parent);
}

} // namespace bp
