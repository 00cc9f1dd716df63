/*
 * Runs the code-table browser dialog over a CodeBrowser, and provides POPCODE, which opens a code
 * table, builds the browser and either takes the typed code at once or shows the dialog. The
 * dialog sends each button, Enter and double click through popfunc to one browser action, after
 * copying its two boxes into the browser's cGet1 and cGet2. The browser calls back through the
 * CodeBrowserView overrides to redraw the list, the counter and the Code box. On exit POPCODE
 * reselects the return alias in picker mode and closes every table in maintenance mode.
 * openCodeTable, CODEPICK and the material picker of programCodeEditors each fill a PopCodeCall
 * and call POPCODE.
 */
#include "masterdata/screens/popcode.h"

#include "data/access.h"
#include "data/session.h"
#include "data/tables.h"
#include "masterdata/editors.h"
#include "masterdata/screens/codeeditors.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "ui/widgets/entryguard.h"
#include "ui/widgets/picturebutton.h"
#include "ui/widgets/tablebrowse.h"
#include "users/rights.h"
#include "users/screens/userdialogs.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace bp {
namespace {

// Reads the literal as UTF-8 and hands it straight to Qt, unlike cp874(), which gives stored
// bytes.
QString thai(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Converts the box text to stored bytes and pads it with blanks to kCodeBoxWidth, so the browser
// always gets at least that many characters. Longer text is kept whole. Example: if kCodeBoxWidth
// is 20, "AB" becomes "AB" followed by 18 blanks.
std::string boxText(const QLineEdit* box) {
    std::string s = toCp874(box->text());
    if (s.size() < kCodeBoxWidth)
        s.resize(kCodeBoxWidth, ' ');
    return s;
}

// With tab focus only, a click on a picture button does not take focus from the Code box, so
// popfunc still sees hasFocus and runs the pending go-to itself.
PictureButton* button(const char* picture, const char* tip, QWidget* parent) {
    auto* b = new PictureButton(QString::fromLatin1(picture), cp874(tip), parent);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// kMinRows sets the list's minimum height; sizeHint adds room for kWantedRows - kMinRows more
// rows, which is seven row heights.
constexpr int kMinRows = 5;
constexpr int kWantedRows = 12;

// Rows are grey and the current row is green; the row colour callback draws deleted records in red
// text.
const QColor kListBackground(192, 192, 192);
const QColor kCurrentBackground(0, 255, 0);

} // namespace

PopCodeDialog::PopCodeDialog(CodeBrowser& browser, const CodeTable& table, QWidget* parent)
    : DialogBase(table.title, parent), browser_(browser) {
    setEnterMovesFocus(false);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(thai("รหัส"), this));
    // The boxes take 20 characters and show the table's longest code.
    const int codeField = browser_.area().fieldIndex("CODE");
    const int codeChars =
        codeField < 0 ? 10 : browser_.area().fields()[static_cast<std::size_t>(codeField)].width;
    codeBox_ = new QLineEdit(this);
    makeUpperCase(codeBox_, static_cast<int>(kCodeBoxWidth), codeChars);
    top->addWidget(codeBox_);
    top->addWidget(new QLabel(thai("ระบุ"), this));
    textBox_ = new QLineEdit(this);
    makeUpperCase(textBox_, static_cast<int>(kCodeBoxWidth), codeChars);
    top->addWidget(textBox_);
    seek_ = button(".\\library\\PopSeek.bmp", "เริ่มค้นหาข้อมูล", this);
    top->addWidget(seek_);
    layout->addLayout(top);

    list_ = new TableBrowse(browser_.area(), this);
    // The code column fits the code field and its header; the name column is
    // twice as wide.
    const QFontMetrics fm(list_->font());
    // Takes the larger of two widths: three quarters of the width of codeChars + 2 'W' glyphs, and
    // the header text plus 16 pixels. Example: a 6-character field measures 8 'W's; if those are
    // 80 pixels wide the column gets 60, unless the header needs more.
    const int codeWidth = std::max(fm.horizontalAdvance(QString(codeChars + 2, u'W')) * 3 / 4,
                                   fm.horizontalAdvance(fromCp874(table.codeHeader)) + 16);
    list_->setColumns({BrowseColumn::field(fromCp874(table.codeHeader), "CODE", codeWidth),
                       BrowseColumn::field(fromCp874(table.nameHeader), "NAME", 2 * codeWidth)});
    list_->setRowColors([](const xbase::WorkArea& area) {
        RowColors c;
        c.text = area.deleted() ? QColor(Qt::red) : QColor(Qt::black);
        c.background = kListBackground;
        c.highlightedText = c.text;
        c.highlightedBackground = kCurrentBackground;
        return c;
    });
    list_->setHeaderColors(Qt::white, Qt::red);
    list_->setGridLines(true);
    // Twelve rows when the screen has room for them (sizeHint), at least five.
    list_->setMinimumSize(3 * codeWidth + list_->verticalScrollBar()->sizeHint().width() +
                              2 * list_->frameWidth() + 2,
                          kMinRows * list_->verticalHeader()->defaultSectionSize());
    // A double click goes through popfunc like the buttons, so it is dropped while another action
    // runs.
    list_->setDoubleClickHandler([this](int) { popfunc([this] { browser_.CSELECT(); }); });
    layout->addWidget(list_);

    counter_ = new QLabel(this);
    layout->addWidget(counter_);

    auto* bottom = new QHBoxLayout;
    ok_ = button(".\\library\\PopOk.bmp", "เลือกข้อมูลนี้", this);
    add_ = button(".\\library\\PopAdd.bmp", "เพิ่มรายการใหม่", this);
    edit_ = button(".\\library\\PopEdit.bmp", "แก้ไขข้อมูลนี้", this);
    del_ = button(".\\library\\PopDel.bmp", "ทำเครื่องหมายลบ", this);
    top_ = button(".\\library\\PopTop.bmp", "ไปตำแหน่งบนสุด", this);
    bottom_ = button(".\\library\\PopBut.bmp", "ไปตำแหน่งล่างสุด", this);
    bottom->addStretch();
    for (PictureButton* b : {ok_, add_, edit_, del_, top_, bottom_})
        bottom->addWidget(b);
    bottom->addStretch();
    layout->addLayout(bottom);

    // The enabled state is set once here from the browser's permissions and is not updated again
    // while the dialog is open.
    add_->setEnabled(browser_.canAdd());
    edit_->setEnabled(browser_.canEdit());
    del_->setEnabled(browser_.canDelete());

    // CGOTOP(true) goes to the top and CGOTOP(false) to the bottom; CEDIT(true) adds a record and
    // CEDIT(false) edits the current one.
    connect(seek_, &QToolButton::clicked, this,
            [this] { popfunc([this] { browser_.CSEARCH(); }); });
    connect(ok_, &QToolButton::clicked, this, [this] { popfunc([this] { browser_.CSELECT(); }); });
    connect(add_, &QToolButton::clicked, this,
            [this] { popfunc([this] { browser_.CEDIT(true); }); });
    connect(edit_, &QToolButton::clicked, this,
            [this] { popfunc([this] { browser_.CEDIT(false); }); });
    connect(del_, &QToolButton::clicked, this, [this] { popfunc([this] { browser_.CDELETE(); }); });
    connect(top_, &QToolButton::clicked, this,
            [this] { popfunc([this] { browser_.CGOTOP(true); }); });
    connect(bottom_, &QToolButton::clicked, this,
            [this] { popfunc([this] { browser_.CGOTOP(false); }); });

    // Only typing marks the box dirty. Programmatic setText, as in showCodeText, does not emit
    // textEdited, so the browser's own updates never start a go-to.
    connect(codeBox_, &QLineEdit::textEdited, this, [this] { codeDirty_ = true; });
    codeBox_->installEventFilter(this);
    // The boxes start from the browser's cGet1 and cGet2, trimmed. Registering as the view then
    // lets the browser's callbacks reach this dialog.
    showCodeText(browser_.cGet1);
    textBox_->setText(fromCp874(browser_.cGet2).trimmed());
    refreshCounter();
    browser_.setView(this);
    codeBox_->setFocus();
}

// Asks for the minimum height plus seven row heights (12 - 5), unless the base hint is already
// taller. The width is left as the base hint gives it.
QSize PopCodeDialog::sizeHint() const {
    const QSize s = DialogBase::sizeHint();
    const int extra = (kWantedRows - kMinRows) * list_->verticalHeader()->defaultSectionSize();
    return {s.width(), std::max(s.height(), minimumSizeHint().height() + extra)};
}

// The browser reads its search input only from cGet1 and cGet2, so each action first copies both
// boxes into them.
void PopCodeDialog::takeBoxes() {
    browser_.cGet1 = boxText(codeBox_);
    browser_.cGet2 = boxText(textBox_);
}

void PopCodeDialog::goToCode() {
    // Cleared first, so that a later focus-out of the Code box does not run the same go-to a
    // second time.
    codeDirty_ = false;
    takeBoxes();
    browser_.CFILTER();
}

// busy_ blocks re-entry, so a nested Enter, click or focus-out during the action is dropped. The
// pending go-to runs here only while the Code box still has focus, because otherwise the FocusOut
// filter has already run it. Moving focus to the list fires FocusOut on the Code box, and the
// filter ignores it because busy_ is set.
void PopCodeDialog::popfunc(const std::function<void()>& action) {
    if (busy_)
        return;
    busy_ = true;
    if (codeBox_->hasFocus() && codeDirty_)
        goToCode();
    list_->setFocus();
    // Copies the boxes again because CFILTER may have rewritten the Code box through showCodeText.
    takeBoxes();
    action();
    busy_ = false;
}

bool PopCodeDialog::eventFilter(QObject* watched, QEvent* event) {
    // The Code box's validation: leaving it goes to the code typed.
    if (watched == codeBox_ && event->type() == QEvent::FocusOut && codeDirty_ && !busy_) {
        // Focus lost to window activation or a popup keeps the pending go-to, so switching windows
        // or opening a menu does not move the list. Any other focus loss with edited text runs the
        // go-to.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            goToCode();
    }
    return DialogBase::eventFilter(watched, event);
}

void PopCodeDialog::keyPressEvent(QKeyEvent* e) {
    // Plain Return or Enter, also with Shift, chooses the current row. With Ctrl or Alt the key
    // goes on to DialogBase.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        popfunc([this] { browser_.CSELECT(); });
        return;
    }
    DialogBase::keyPressEvent(e);
}

void PopCodeDialog::showEvent(QShowEvent* e) {
    DialogBase::showEvent(e);
    // shown_ limits the first positioning to the first show; later shows keep the list where it
    // is. The zero-length timer lets the show finish before goToCode runs.
    if (!shown_) {
        shown_ = true;
        // Once drawn, position the list on the starting text.
        QTimer::singleShot(0, this, [this] { goToCode(); });
    }
}

void PopCodeDialog::refreshList() {
    list_->refresh();
}

void PopCodeDialog::refreshCounter() {
    counter_->setText(fromCp874(browser_.counterText()));
}

void PopCodeDialog::showCodeText(const std::string& text) {
    std::string t = text;
    // Drops only trailing blanks. For an all-blank text, find_last_not_of returns npos, npos + 1
    // wraps to 0, and the whole string is erased.
    t.erase(t.find_last_not_of(' ') + 1);
    codeBox_->setText(fromCp874(t));
}

int PopCodeDialog::visibleRows() const {
    return list_->visibleRows();
}

void PopCodeDialog::showCurrentAt(int position) {
    list_->showCurrentAt(position);
}

void PopCodeDialog::closeDialog() {
    // Closes with accept either way; POPCODE reads the outcome from the browser's lpAccept, not
    // from the dialog result.
    accept();
}

// ---------------------------------------------------------------- POPCODE

bool POPCODE(Session& session, Prompts& prompts, const Clock& clock, const PopCodeCall& call) {
    const CodeTable* info = codeTableInfo(call.table);
    const TableDef* def = codeTable(call.table);
    // An unknown table number returns false before any table is opened and before the workspace is
    // touched.
    if (!info || !def)
        return false;
    xbase::Workspace& ws = session.workspace();
    // Only mode 2 is a picker; every other mode behaves as maintenance.
    const bool picker = call.mode == 2;
    std::string returnAlias = call.returnAlias;
    // Remembers the area to reselect: the caller's alias, otherwise the area current on entry. It
    // stays empty when nothing was selected.
    if (returnAlias.empty() && ws.selected())
        returnAlias = ws.selected()->alias();
    const std::string entryValue = call.target ? *call.target : std::string();
    // Each exit after this point goes through finish. In maintenance mode it closes all areas and
    // returns false whatever result it gets. In picker mode it reselects the remembered alias and
    // passes the result through.
    auto finish = [&](bool result) {
        if (!picker) {
            ws.closeAll();
            return false;
        }
        if (!returnAlias.empty())
            ws.select(returnAlias);
        return result;
    };

    // A table that is already open is reused. Otherwise TableAccess opens it, and a failed open
    // ends through finish.
    if (ws.isOpen(info->alias)) {
        ws.select(info->alias);
    } else {
        TableAccess access(ws, prompts, clock);
        if (!access.OPEN(*def, session.settings()))
            return finish(false);
    }
    xbase::WorkArea* area = ws.area(info->alias);
    if (!area)
        return finish(false);

    CodeBrowserOptions options;
    options.mode = call.mode;
    options.table = call.table;
    options.changesAllowed = call.changesAllowed;
    // The rights level comes from the session's CTRUSTEE at the table's rights position. A CFLOCK
    // of "1" marks formulas as locked.
    options.level = rightsLevel(session.CTRUSTEE, info->rightsPosition);
    options.formulaLocked = session.settings().CFLOCK == "1";
    CodeBrowser browser(*area, prompts, clock, options);

    // When start accepts the entry value outright, no dialog is shown and the target gets the
    // browser's chosen code.
    if (browser.start(entryValue) == CodeBrowser::Start::TakenAtOnce) {
        if (call.target)
            *call.target = browser.chosenCode();
        return finish(true);
    }

    PopCodeDialog dialog(browser, *info, call.parent);
    // The runner holds references to dialog and area and runs only while exec does. It selects the
    // code table again afterwards because an editor may select other areas; the material picker,
    // for example, opens table 2.
    browser.setEditorRunner([&](bool adding) {
        CodeEditContext context{session, prompts, *area, call.table, adding, &dialog, &dialog};
        if (call.editors)
            call.editors->run(context);
        else
            CodeEditors().run(context);
        ws.select(info->alias);
    });
    dialog.exec();
    // Detaches the view before the dialog, declared after the browser, is destroyed, so the
    // browser keeps no pointer to it.
    browser.setView(nullptr);

    if (picker && call.target)
        *call.target = browser.lpAccept ? browser.chosenCode() : entryValue;
    return finish(browser.lpAccept);
}

void openCodeTable(Session& session, Prompts& prompts, const Clock& clock,
                   const CodeEditors& editors, int table, QWidget* parent) {
    PopCodeCall call;
    call.mode = 1;
    call.table = table;
    call.parent = parent;
    call.editors = &editors;
    // Maintenance mode always returns false, so the result is not used.
    POPCODE(session, prompts, clock, call);
}

bool CODEPICK(Session& session, Prompts& prompts, const Clock& clock, int table, std::string& value,
              bool changesAllowed, QWidget* parent) {
    PopCodeCall call;
    call.mode = 2;
    call.table = table;
    // No return alias is given, so the area that was current on entry is made current again.
    call.target = &value;
    call.changesAllowed = changesAllowed;
    call.parent = parent;
    return POPCODE(session, prompts, clock, call);
}

CodeEditors programCodeEditors(const PlatformServices& platform) {
    CodeEditorServices s{platform.clock};
    // The material picker opens table 2 in picker mode with changes off, and returns to the
    // editor's own area so its record stays current. The lambdas hold references to platform's
    // clock and beeper.
    s.pickMaterial = [&clock = platform.clock](CodeEditContext& c, QWidget* parent,
                                               std::string& code) {
        PopCodeCall call;
        call.mode = 2;
        call.table = 2;
        call.target = &code;
        call.returnAlias = c.area.alias();
        call.changesAllowed = false;
        call.parent = parent;
        return POPCODE(c.session, c.prompts, clock, call);
    };
    s.passUser = [&beeper = platform.beeper, &clock = platform.clock](CodeEditContext& c,
                                                                      QWidget* parent) {
        // Both user dialogs work on the editor's area; TRUSTEE also gets the session.
        PASSUSER(c.area, c.prompts, beeper, clock, parent);
    };
    s.trustee = [&clock = platform.clock](CodeEditContext& c, QWidget* parent) {
        TRUSTEE(c.area, c.prompts, clock, &c.session, parent);
    };
    return makeCodeEditors(std::move(s));
}

} // namespace bp
