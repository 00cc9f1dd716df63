#pragma once
// The image viewer: a picture of the IMAGE folder under the table directory,
// closed by a click on it.

#include "ui/widgets/dialogbase.h"

#include <QString>

#include <string_view>

class QLabel;

namespace bp {

struct Settings;

/// The picture file SHOWIMAGE shows for a name: IMAGE\<name trimmed> under the
/// table directory (found without regard to case), else the library's
/// noimage.bmp. Empty when neither exists.
QString imageFile(const Settings& settings, std::string_view fileName);

class ImageDialog final : public DialogBase {
    Q_OBJECT
public:
    /// caption in stored bytes; the title is two blanks and the caption.
    ImageDialog(const QString& picture, std::string_view caption, QWidget* parent = nullptr);
    QLabel* picture() const { return picture_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* picture_;
};

/// SHOWIMAGE(file name, caption).
void SHOWIMAGE(const Settings& settings, std::string_view fileName, std::string_view caption,
               QWidget* parent = nullptr);

} // namespace bp
