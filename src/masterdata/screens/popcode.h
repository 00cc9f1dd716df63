#pragma once
// The code-table browser dialog (POPCODE) in maintenance and picker mode, and
// the entry points other screens use to open it.

#include "masterdata/codebrowser.h"
#include "ui/widgets/dialogbase.h"

#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>
#include <string_view>

namespace bp {

class Clock;
class CodeEditors;
class PictureButton;
class Prompts;
struct PlatformServices;
class Session;
class TableBrowse;

/// The dialog over one CodeBrowser: Code box, Text box with its search
/// button, the list, the record counter and the six picture buttons. Enter
/// anywhere chooses the current row after the Code box's go-to has run.
class PopCodeDialog final : public DialogBase, public CodeBrowserView {
    Q_OBJECT
public:
    PopCodeDialog(CodeBrowser& browser, const CodeTable& table, QWidget* parent = nullptr);

    QLineEdit* codeBox() const { return codeBox_; }
    QLineEdit* textBox() const { return textBox_; }
    PictureButton* searchButton() const { return seek_; }
    TableBrowse* list() const { return list_; }
    QLabel* counter() const { return counter_; }
    PictureButton* chooseButton() const { return ok_; }
    PictureButton* addButton() const { return add_; }
    PictureButton* editButton() const { return edit_; }
    PictureButton* deleteButton() const { return del_; }
    PictureButton* topButton() const { return top_; }
    PictureButton* bottomButton() const { return bottom_; }

    // CodeBrowserView
    void refreshList() override;
    void refreshCounter() override;
    void showCodeText(const std::string& text) override;
    int visibleRows() const override;
    void showCurrentAt(int position) override;
    void closeDialog() override;

    /// Room for twelve rows of the list; the dialog takes fewer when the
    /// screen is too small for them.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// POPFUNC: Enter is off while one action runs; the focus goes to the list
    /// first, which completes a pending go-to of the Code box.
    void popfunc(const std::function<void()>& action);
    void goToCode();
    void takeBoxes();

    CodeBrowser& browser_;
    QLineEdit* codeBox_;
    QLineEdit* textBox_;
    PictureButton* seek_;
    TableBrowse* list_;
    QLabel* counter_;
    PictureButton* ok_;
    PictureButton* add_;
    PictureButton* edit_;
    PictureButton* del_;
    PictureButton* top_;
    PictureButton* bottom_;
    bool busy_ = false;
    bool codeDirty_ = false;
    bool shown_ = false;
};

/// What a caller passes to POPCODE.
struct PopCodeCall {
    int mode = 1;  // 1 maintenance, 2 picker
    int table = 1; // 1..6
    /// The caller's field value (picker: it receives the chosen code, or its
    /// previous value when nothing is chosen). Null in maintenance mode.
    std::string* target = nullptr;
    /// Made current again before returning (picker); empty: the area that was
    /// current on entry.
    std::string returnAlias;
    bool changesAllowed = true;
    QWidget* parent = nullptr;
    /// What the add and edit actions run; null: every editor is "not available".
    const CodeEditors* editors = nullptr;
};

/// POPCODE. In picker mode: true when a code was taken (at once when the
/// field holds an existing code exactly, or chosen in the dialog). In
/// maintenance mode the result is false and all tables are closed at the end.
/// `clock` times the retries of opening the table.
bool POPCODE(Session& session, Prompts& prompts, const Clock& clock, const PopCodeCall& call);

/// The main menu's code-table command: POPCODE maintenance mode on a table.
void openCodeTable(Session& session, Prompts& prompts, const Clock& clock,
                   const CodeEditors& editors, int table, QWidget* parent = nullptr);

/// The code picker of an entry field: POPCODE picker mode on a table with the
/// field's value; the value becomes the chosen code (as stored) or stays.
bool CODEPICK(Session& session, Prompts& prompts, const Clock& clock, int table, std::string& value,
              bool changesAllowed, QWidget* parent = nullptr);

/// The program's code editors: CEDIT01 .. CEDIT06 with the formula editor's
/// material picker and the user editor's password and rights dialogs plugged
/// in. The services must outlive the registry.
CodeEditors programCodeEditors(const PlatformServices& platform);

} // namespace bp
