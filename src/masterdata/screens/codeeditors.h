#pragma once
// CEDIT01 to CEDIT06: the code-table editors as the browser's registry runs
// them. Each opens its dialog over the context's area, stores after it closes,
// places an added row in view and refreshes the browser's list.

#include "masterdata/editors.h"

#include <functional>
#include <string>

class QWidget;

namespace bp {

class Clock;

/// Dialogs of other subsystems the editors open. Unset entries are skipped:
/// without a picker a material code is taken as typed; without the password
/// or rights dialog the user editor does not show that button.
struct CodeEditorServices {
    /// POPCODE on RAWMAT in picker mode, changes not allowed: gets the typed
    /// code, sets the chosen one; false when nothing was chosen.
    std::function<bool(CodeEditContext& context, QWidget* parent, std::string& code)> pickMaterial;
    /// PASSUSER and TRUSTEE for the Userlist row the area stands on; they
    /// store their own changes.
    std::function<void(CodeEditContext& context, QWidget* parent)> passUser;
    std::function<void(CodeEditContext& context, QWidget* parent)> trustee;
    /// The clock of the supervisor code; the system clock when null.
    const Clock* clock = nullptr;
};

CodeEditorServices& codeEditorServices();

void CEDIT01(CodeEditContext& context);
void CEDIT02(CodeEditContext& context);
void CEDIT03(CodeEditContext& context);
void CEDIT04(CodeEditContext& context);
void CEDIT05(CodeEditContext& context);
void CEDIT06(CodeEditContext& context);

/// Installs CEDIT01 .. CEDIT06 into CodeEditors::instance().
void registerCodeEditors();

} // namespace bp
