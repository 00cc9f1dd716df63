#pragma once
// The one base of every modal screen: title, screen font, optional screen
// colour, centred on the screen, Enter and Escape handling, and hooks that may
// refuse closing.

#include <QDialog>
#include <QMargins>
#include <QRect>

#include <functional>
#include <string_view>

namespace bp {

/// Where a dialog goes when it is first shown, as its client rectangle: the
/// size it wants, widened to hold its title (titleWidth, the whole title bar),
/// bounded so that the window with its frame stays within the available area
/// of the screen but never below the minimum its layout needs, and centred
/// there; a window larger than the area keeps its title bar in view.
QRect dialogPlacement(QSize wanted, QSize minimum, int titleWidth, QMargins frame,
                      const QRect& available);

class DialogBase : public QDialog {
    Q_OBJECT
public:
    /// title in stored bytes (code page 874), e.g. "  ออกจากโปรแกรม".
    explicit DialogBase(std::string_view title, QWidget* parent = nullptr);
    explicit DialogBase(const QString& title, QWidget* parent = nullptr);

    /// Paints the background in the screen colour CCOLOR.
    void useScreenColour();
    /// Called before the dialog closes with accept(); false keeps it open.
    void setValidator(std::function<bool()> validator) { validator_ = std::move(validator); }
    /// Called before the dialog closes with reject() (Escape, close box); false keeps it open.
    void setCancelGuard(std::function<bool()> guard) { cancelGuard_ = std::move(guard); }
    /// When true (the default) Enter in an entry field moves to the next
    /// field, as in the system's forms; on a button Enter presses it.
    void setEnterMovesFocus(bool on) { enterMovesFocus_ = on; }

    void accept() override;
    void reject() override;

protected:
    /// Override to validate before an accept; the default asks the validator.
    virtual bool validate();
    /// Override to refuse a cancel; the default asks the cancel guard.
    virtual bool canCancel();

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void place();
    std::function<bool()> validator_;
    std::function<bool()> cancelGuard_;
    bool enterMovesFocus_ = true;
    bool centred_ = false;
};

} // namespace bp
