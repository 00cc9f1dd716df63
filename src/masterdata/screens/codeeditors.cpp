#include "masterdata/screens/codeeditors.h"

#include "data/session.h"
#include "masterdata/codebrowser.h"
#include "masterdata/codeedit.h"
#include "masterdata/formulaedit.h"
#include "masterdata/screens/codeeditdialog.h"
#include "masterdata/screens/formuladialog.h"
#include "ui/clock.h"
#include "users/supervisor.h"

namespace bp {

namespace {

CodeCheck codeCheck(CodeEditContext& c) {
    return [&c](const std::string& oldCode, const std::string& newCode) {
        return CODCHK(c.area, c.prompts, oldCode, newCode);
    };
}

// After the dialog: an added row is placed in view, the list is re-read.
void afterStore(CodeEditContext& c, bool stored) {
    if (!c.view)
        return;
    if (stored && c.adding)
        BROWADJ(*c.view, c.area, {}, "");
    c.view->refreshList();
}

void runCodeEditor(CodeEditContext& c, int table) {
    const EditorSpec* spec = editorSpec(table);
    if (!spec)
        return;
    CodeEditor editor(c.area, *spec, c.adding);
    CodeEditHooks hooks;
    hooks.codeCheck = codeCheck(c);
    if (table == 4 && userEditorOffersAuthority(c.adding, c.session.CTRUSTEE)) {
        CodeEditorServices& s = codeEditorServices();
        if (s.passUser)
            hooks.setPassword = [&c, &s](QWidget* parent) { s.passUser(c, parent); };
        if (s.trustee)
            hooks.setRights = [&c, &s](QWidget* parent) { s.trustee(c, parent); };
    }
    CodeEditDialog dialog(editor, std::move(hooks), c.parent);
    dialog.exec();
    afterStore(c, editor.finish(dialog.saved()));
}

// The browser reaches the editors through the registry; whatever links the
// browser links this file too (it uses codeEditorServices()), so the editors
// are installed before any browser opens.
[[maybe_unused]] const bool kRegistered = (registerCodeEditors(), true);

FormulaSettings formulaSettings(const Settings& s) {
    FormulaSettings f;
    f.npk = s.NPK_V;
    f.per = s.PER_V;
    f.lock = s.CFLOCK;
    f.analyses = {s.UREA_V, s.DAP_V, s.MOP_V, s.FIL_V, s.AM_V};
    return f;
}

} // namespace

CodeEditorServices& codeEditorServices() {
    static CodeEditorServices services;
    return services;
}

void CEDIT01(CodeEditContext& context) {
    runCodeEditor(context, 1);
}
void CEDIT02(CodeEditContext& context) {
    runCodeEditor(context, 2);
}
void CEDIT04(CodeEditContext& context) {
    runCodeEditor(context, 4);
}
void CEDIT05(CodeEditContext& context) {
    runCodeEditor(context, 5);
}
void CEDIT06(CodeEditContext& context) {
    runCodeEditor(context, 6);
}

void CEDIT03(CodeEditContext& c) {
    FormulaEditor editor(c.area, c.adding, formulaSettings(c.session.settings()));
    FormulaDialogHooks hooks;
    hooks.codeCheck = codeCheck(c);
    if (codeEditorServices().pickMaterial) {
        hooks.pickMaterial = [&c](QWidget* parent, std::string& code) {
            return codeEditorServices().pickMaterial(c, parent, code);
        };
    }
    hooks.supervisorCode = [] {
        const Clock* clock = codeEditorServices().clock;
        return supervisorCode(clock ? clock->now() : QDateTime::currentDateTime());
    };
    FormulaDialog dialog(editor, std::move(hooks), c.parent);
    dialog.exec();
    afterStore(c, editor.finish(dialog.saved()));
}

void registerCodeEditors() {
    CodeEditors& r = CodeEditors::instance();
    r.set(1, CEDIT01);
    r.set(2, CEDIT02);
    r.set(3, CEDIT03);
    r.set(4, CEDIT04);
    r.set(5, CEDIT05);
    r.set(6, CEDIT06);
}

} // namespace bp
