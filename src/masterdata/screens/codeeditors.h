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
    /// The clock of the supervisor code; must outlive the editors.
    const Clock& clock;
    /// POPCODE on RAWMAT in picker mode, changes not allowed: gets the typed
    /// code, sets the chosen one; false when nothing was chosen.
    std::function<bool(CodeEditContext& context, QWidget* parent, std::string& code)> pickMaterial;
    /// PASSUSER and TRUSTEE for the Userlist row the area stands on; they
    /// store their own changes.
    std::function<void(CodeEditContext& context, QWidget* parent)> passUser;
    std::function<void(CodeEditContext& context, QWidget* parent)> trustee;
};

void CEDIT01(CodeEditContext& context, const CodeEditorServices& services);
void CEDIT02(CodeEditContext& context, const CodeEditorServices& services);
void CEDIT03(CodeEditContext& context, const CodeEditorServices& services);
void CEDIT04(CodeEditContext& context, const CodeEditorServices& services);
void CEDIT05(CodeEditContext& context, const CodeEditorServices& services);
void CEDIT06(CodeEditContext& context, const CodeEditorServices& services);

/// A registry of CEDIT01 .. CEDIT06 over `services` (kept in the registry).
CodeEditors makeCodeEditors(CodeEditorServices services);

} // namespace bp
