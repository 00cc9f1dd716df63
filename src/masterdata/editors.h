#pragma once
// The edit dialogs of the code tables (CEDIT01 .. CEDIT06), reached by table
// number. The code-table browser dispatches its add and edit actions through
// a registry that the program builds (src/app) and passes to it.

#include "xbase/workspace.h"

#include <array>
#include <functional>

class QObject;

namespace bp {

class CodeBrowserView;
class Prompts;
class Session;

/// What an editor gets when the browser opens it. The area is current and
/// positioned on the row to edit (any row when adding).
struct CodeEditContext {
    Session& session;
    Prompts& prompts;
    xbase::WorkArea& area;
    int table = 0;       // 1..6
    bool adding = false; // true: edit a new row
    /// The browser's list: BROWADJ(*view, area, {}, "") after an add places
    /// the new row in view. May be null when no list is shown.
    CodeBrowserView* view = nullptr;
    /// The screen's window the editor's dialog opens over (a widget; kept
    /// as an object here so that the logic needs no widget header).
    QObject* parent = nullptr;
};

using CodeEditorFunction = std::function<void(CodeEditContext&)>;

/// The editors by table number. An entry left empty shows an information box
/// saying that the editor is not available.
class CodeEditors final {
public:
    /// Installs the editor of a table number (1..6); returns the previous one.
    CodeEditorFunction set(int table, CodeEditorFunction editor);
    bool has(int table) const;
    /// Runs the table's editor, or says that it is not available.
    void run(CodeEditContext& context) const;

private:
    std::array<CodeEditorFunction, 7> editors_;
};

} // namespace bp
