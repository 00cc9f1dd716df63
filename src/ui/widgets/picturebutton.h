#pragma once
// A button showing a picture of the library folder, with the hand cursor, a
// tooltip and a status-bar text.

#include <QToolButton>

#include <string_view>

namespace bp {

class PictureButton : public QToolButton {
    Q_OBJECT
public:
    /// picture: a library file name as the system writes it (".\library\PopSave.bmp"
    /// or "PopSave.bmp"). The button takes the picture's size plus a border
    /// unless setFixedSize() is called later. A missing picture leaves an empty
    /// button of 32 x 32 with the file name as its text.
    explicit PictureButton(const QString& picture, QWidget* parent = nullptr);
    /// The same with the tooltip in stored bytes.
    PictureButton(const QString& picture, std::string_view tooltip, QWidget* parent = nullptr);

    void setTip(std::string_view tooltip);
    void setStatusText(std::string_view text);
    bool pictureLoaded() const { return loaded_; }
    /// The file the picture came from; empty when it was not found.
    QString picturePath() const { return path_; }

private:
    bool loaded_ = false;
    QString path_;
};

/// The system's Save button: PopSave.bmp, "บันทึกข้อมูลนี้".
PictureButton* makeSaveButton(QWidget* parent);
/// The system's Cancel button: PopCan.bmp, "ยกเลิกการทำงาน".
PictureButton* makeCancelButton(QWidget* parent);

} // namespace bp
