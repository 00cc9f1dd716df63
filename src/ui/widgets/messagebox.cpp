/*
 * Shows each prompt as a modal box with its title and text decoded from code page 874 bytes. The
 * parent is the widget it was given, else the active modal widget, else the active window. A YesNo
 * prompt gets Yes and No buttons, with No as both the default and the Escape button; every other
 * kind gets a single OK button.
 */
#include "ui/widgets/messagebox.h"

#include "platform/cp874.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace bp {

bool MessageBoxPrompts::show(PromptKind kind, std::string_view title, std::string_view text) {
    QWidget* parent = parent_;
    if (!parent)
        parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();

    QMessageBox box(parent);
    box.setWindowTitle(fromCp874(title));
    box.setText(fromCp874(text));
    switch (kind) {
    case PromptKind::Info:
        box.setIcon(QMessageBox::Information);
        break;
    case PromptKind::Alert:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptKind::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case PromptKind::YesNo:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (kind == PromptKind::YesNo) {
        QPushButton* yes = box.addButton(QString::fromUtf16(boxlabel::kYes), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf16(boxlabel::kNo), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        // Escape presses No, so only a click on Yes gives true.
        return box.clickedButton() == yes;
    }
    QPushButton* ok = box.addButton(QString::fromUtf16(boxlabel::kOk), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    // Boxes that ask nothing always return true.
    return true;
}

} // namespace bp
