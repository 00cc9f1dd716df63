#pragma once
// The code-table browser (POPCODE) without widgets: the six code tables, the
// state of one open browser and the actions behind its controls, and the
// duplicate-code check and new-row placement the edit dialogs call.

#include "xbase/workspace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bp {

class Clock;
class Prompts;
class Session;

/// One code table as the browser knows it. Texts are code page 874 bytes.
struct CodeTable {
    int number;         // 1..6
    const char* file;   // table and index file name in the table directory
    const char* alias;  // work area alias
    int rightsPosition; // position of the user's level in CTRUSTEE
    std::string title;  // dialog title
    std::string codeHeader;
    std::string nameHeader;
};

/// The table of a number 1..6; nullptr otherwise.
const CodeTable* codeTableInfo(int number);

/// What the browser's list must do for the logic.
class CodeBrowserView {
public:
    virtual ~CodeBrowserView() = default;
    /// Re-reads the rows and moves the highlight to the area's current record.
    virtual void refreshList() = 0;
    /// Shows the record counter again.
    virtual void refreshCounter() = 0;
    /// Shows the Code box text.
    virtual void showCodeText(const std::string& text) = 0;
    /// Number of rows the list shows at once.
    virtual int visibleRows() const = 0;
    /// Scrolls so that the current record shows at a row position (1 = top).
    virtual void showCurrentAt(int position) = 0;
    /// Closes the dialog.
    virtual void closeDialog() = 0;
};

/// The duplicate-code check of an edit dialog's code field: true when the new
/// code equals the old one (trailing blanks ignored) or is not yet in the
/// table; otherwise shows the warning and returns false. The area's record is
/// kept either way.
bool CODCHK(xbase::WorkArea& area, Prompts& prompts, std::string_view oldCode,
            std::string_view newCode);

/// After an add, with the area on the new row: counts back over the rows
/// whose key (key; all rows when key is empty or value is empty) begins with
/// value, up to the visible rows, and shows the new row at that position.
void BROWADJ(CodeBrowserView& view, xbase::WorkArea& area, const xbase::KeyFunction& key,
             std::string_view value);

/// Rights level and options of one open browser.
struct CodeBrowserOptions {
    int mode = 1;  // 1 maintenance, 2 picker
    int table = 1; // 1..6
    bool changesAllowed = true;
    int level = 0;              // the user's level at the table's rights position
    bool formulaLocked = false; // Formula/LOCK is "1": no new formulas
};

/// One open browser over the table's area. The area must stay open while the
/// browser lives.
class CodeBrowser final {
public:
    /// `clock`: the wait for a row's lock pauses on it.
    CodeBrowser(xbase::WorkArea& area, Prompts& prompts, const Clock& clock,
                CodeBrowserOptions options);

    /// Outcome of positioning on the caller's code when the browser opens.
    enum class Start { TakenAtOnce, ShowDialog };
    /// Seeks the code (upper case, padded to the code field); picker mode takes
    /// an exact match at once. Otherwise positions on the first code that
    /// begins with the trimmed code (or on the first row) and sets the Code box.
    Start start(std::string_view code);

    void setView(CodeBrowserView* view) { view_ = view; }
    /// Editor dispatch for add and edit; without one the registry is used.
    void setEditorRunner(std::function<void(bool adding)> runner) {
        runEditor_ = std::move(runner);
    }

    const CodeBrowserOptions& options() const { return options_; }
    xbase::WorkArea& area() { return area_; }
    bool canAdd() const;
    bool canEdit() const;
    bool canDelete() const;

    /// "Record = " and the record count with thousands commas.
    std::string counterText();

    // State shared with the controls (code page 874, upper case, 20 wide).
    std::string cGet1;
    std::string cGet2;
    bool lpAccept = false;

    /// Go to a code: the Code box's validation (always succeeds).
    bool CFILTER();
    /// Find-next of the Text box text within the codes beginning with the Code box text.
    void CSEARCH();
    /// Choose the current row (choose button, Enter, double click).
    void CSELECT();
    /// Add (adding true) or edit the current row through the table's editor.
    void CEDIT(bool adding);
    /// Mark or unmark the current row after a confirmation.
    void CDELETE();
    /// First (top true) or last row.
    void CGOTOP(bool top);

    /// The current row's CODE as stored (picker mode writes it into the caller's field).
    std::string chosenCode() const;

private:
    void refresh();

    xbase::WorkArea& area_;
    Prompts& prompts_;
    const Clock& clock_;
    CodeBrowserOptions options_;
    CodeBrowserView* view_ = nullptr;
    std::function<void(bool)> runEditor_;
    int codeField_;
    int nameField_;
};

/// Width of the Code box and Text box.
inline constexpr std::size_t kCodeBoxWidth = 20;

} // namespace bp
