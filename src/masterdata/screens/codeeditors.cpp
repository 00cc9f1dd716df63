/*
 * Runs the code-table editors. Each CEDIT entry builds its editor over the context's work area,
 * wires the optional services into the dialog's hooks and runs the dialog modally. The editor then
 * stores or restores the record, and the browser view is updated. makeCodeEditors registers the
 * six entries under table numbers 1 to 6 around one shared copy of the services.
 */
#include "masterdata/screens/codeeditors.h"

#include "data/session.h"
#include "masterdata/codebrowser.h"
#include "masterdata/codeedit.h"
#include "masterdata/formulaedit.h"
#include "masterdata/screens/codeeditdialog.h"
#include "masterdata/screens/formuladialog.h"
#include "platform/clock.h"
#include "users/supervisor.h"

#include <QWidget>

#include <memory>

namespace bp {

namespace {

CodeCheck codeCheck(CodeEditContext& c) {
    // Captures the context by reference, so the check must not be called after the context is
    // gone.
    return [&c](const std::string& oldCode, const std::string& newCode) {
        return CODCHK(c.area, c.prompts, oldCode, newCode);
    };
}

// After the dialog: an added row is placed in view, the list is re-read.
void afterStore(CodeEditContext& c, bool stored) {
    // Without a view there is nothing to adjust or refresh.
    if (!c.view)
        return;
    // Only an added row that was actually stored is brought into view; the list is re-read in
    // every case.
    if (stored && c.adding)
        BROWADJ(*c.view, c.area, {}, "");
    c.view->refreshList();
}

void runCodeEditor(CodeEditContext& c, const CodeEditorServices& s, int table) {
    const EditorSpec* spec = editorSpec(table);
    // A table number with no spec opens nothing.
    if (!spec)
        return;
    CodeEditor editor(c.area, *spec, c.adding);
    CodeEditHooks hooks;
    hooks.codeCheck = codeCheck(c);
    // The password and rights buttons are offered only for table 4, when userEditorOffersAuthority
    // allows them for this session and the matching service is set.
    if (table == 4 && userEditorOffersAuthority(c.adding, c.session.CTRUSTEE)) {
        if (s.passUser)
            hooks.setPassword = [&c, &s](QWidget* parent) { s.passUser(c, parent); };
        if (s.trustee)
            hooks.setRights = [&c, &s](QWidget* parent) { s.trustee(c, parent); };
    }
    // qobject_cast gives a null parent when the context's parent is not a widget.
    CodeEditDialog dialog(editor, std::move(hooks), qobject_cast<QWidget*>(c.parent));
    dialog.exec();
    afterStore(c, editor.finish(dialog.saved(), s.clock));
}

FormulaSettings formulaSettings(const Settings& s) {
    FormulaSettings f;
    f.npk = s.NPK_V;
    f.per = s.PER_V;
    f.lock = s.CFLOCK;
    f.analyses = {s.UREA_V, s.DAP_V, s.MOP_V, s.FIL_V, s.AM_V};
    return f;
}

} // namespace

void CEDIT01(CodeEditContext& context, const CodeEditorServices& services) {
    runCodeEditor(context, services, 1);
}
void CEDIT02(CodeEditContext& context, const CodeEditorServices& services) {
    runCodeEditor(context, services, 2);
}
void CEDIT04(CodeEditContext& context, const CodeEditorServices& services) {
    runCodeEditor(context, services, 4);
}
void CEDIT05(CodeEditContext& context, const CodeEditorServices& services) {
    runCodeEditor(context, services, 5);
}
void CEDIT06(CodeEditContext& context, const CodeEditorServices& services) {
    runCodeEditor(context, services, 6);
}

void CEDIT03(CodeEditContext& c, const CodeEditorServices& s) {
    FormulaEditor editor(c.area, c.adding, formulaSettings(c.session.settings()));
    FormulaDialogHooks hooks;
    hooks.codeCheck = codeCheck(c);
    if (s.pickMaterial) {
        hooks.pickMaterial = [&c, &s](QWidget* parent, std::string& code) {
            return s.pickMaterial(c, parent, code);
        };
    }
    // The supervisor code is computed from the clock when the unlock prompt is answered, not when
    // the editor opens.
    hooks.supervisorCode = [&s] { return supervisorCode(s.clock.now()); };
    FormulaDialog dialog(editor, std::move(hooks), qobject_cast<QWidget*>(c.parent));
    dialog.exec();
    afterStore(c, editor.finish(dialog.saved(), s.clock));
}

CodeEditors makeCodeEditors(CodeEditorServices services) {
    // Every registered entry holds this one shared copy; the clock it refers to must still outlive
    // them.
    const auto shared = std::make_shared<const CodeEditorServices>(std::move(services));
    CodeEditors r;
    int table = 1;
    // Table numbers follow the list order, so CEDIT03 is registered as table 3.
    for (auto* editor : {CEDIT01, CEDIT02, CEDIT03, CEDIT04, CEDIT05, CEDIT06})
        r.set(table++, [shared, editor](CodeEditContext& c) { editor(c, *shared); });
    return r;
}

} // namespace bp
