#pragma once
// The formula editor's dialog (CEDIT03): binds the controls to a FormulaEditor
// and shows what it decides. Object names of the controls ("code", "qty1",
// "calc", "save", ...) are stable so that tests can drive them.

#include "masterdata/codeedit.h"
#include "masterdata/formulaedit.h"
#include "ui/widgets/dialogbase.h"

#include <array>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bp {

class PictureButton;

/// What the dialog needs from the rest of the system.
struct FormulaDialogHooks {
    /// CODCHK: (code on entry, typed code) -> may the code be kept.
    CodeCheck codeCheck;
    /// The code picker on RAWMAT in picker mode: gets the typed code, sets the
    /// chosen one; false when nothing was chosen.
    std::function<bool(QWidget* parent, std::string& code)> pickMaterial;
    /// FUNPASS: the supervisor code of this moment.
    std::function<std::string()> supervisorCode;
};

class FormulaDialog final : public DialogBase {
    Q_OBJECT
public:
    FormulaDialog(FormulaEditor& editor, FormulaDialogHooks hooks, QWidget* parent = nullptr);
    ~FormulaDialog() override;

    /// True when Save closed the dialog.
    bool saved() const { return saved_; }
    /// Opens the unlock dialog (a right click on Cancel does the same).
    void openUnlock();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void refresh();   // state -> controls
    void showTotal(); // total, warning and the colour of each weight
    void applyLock(); // lLock -> read-only controls
    void calculate();
    void save();
    bool materialAcceptable(int line);

    FormulaEditor& ed_;
    FormulaDialogHooks hooks_;
    bool saved_ = false;
    bool drawn_ = false;

    QLineEdit *code_ = nullptr, *name_ = nullptr, *cap_ = nullptr, *time_ = nullptr,
              *disc_ = nullptr, *rmk_ = nullptr, *npk_ = nullptr, *per_ = nullptr;
    QRadioButton *filler_ = nullptr, *noFiller_ = nullptr;
    QPushButton* calc_ = nullptr;
    std::array<std::string, 4> aggAccepted_; // material codes as last accepted
    std::array<QLineEdit*, 4> agg_{}, qty_{}, big_{}, fast_{}, slow_{}, adjust_{}, feed_{};
    QLabel* total_ = nullptr;
    QLabel* warning_ = nullptr; // under the total: the grade cannot be made
    PictureButton *save_ = nullptr, *cancel_ = nullptr;
};

/// The unlock dialog of FUNLOCK: "PASSWORD" and OK; returns the entry.
std::string askUnlockCode(QWidget* parent);

} // namespace bp
