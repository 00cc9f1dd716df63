#pragma once
// The dialog of the small code editors (CEDIT01, 02, 04, 05, 06): one line per
// field of the editor's spec, Save and Cancel, and for the user editor the
// password and rights buttons. Control object names: "CODE", "NAME", ...
// (the field names), "save", "cancel", "password", "rights".

#include "masterdata/codeedit.h"
#include "ui/widgets/dialogbase.h"

#include <functional>
#include <vector>

class QLineEdit;

namespace bp {

struct CodeEditHooks {
    /// CODCHK: (code on entry, typed code) -> may the code be kept.
    CodeCheck codeCheck;
    /// User editor only: shown when set (the caller decides by rights).
    std::function<void(QWidget* parent)> setPassword;
    std::function<void(QWidget* parent)> setRights;
};

class CodeEditDialog final : public DialogBase {
    Q_OBJECT
public:
    CodeEditDialog(CodeEditor& editor, CodeEditHooks hooks, QWidget* parent = nullptr);
    ~CodeEditDialog() override;
    bool saved() const { return saved_; }

private:
    void save();

    CodeEditor& ed_;
    CodeEditHooks hooks_;
    bool saved_ = false;
    std::vector<QLineEdit*> entries_;
};

} // namespace bp
