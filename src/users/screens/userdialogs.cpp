/*
 * Builds the modal Qt dialogs for login, rights editing, password change, the supervisor code and
 * the welcome text, plus the command functions that run them. The dialogs gather entries and leave
 * checks and writes to users/login and users/rights, which report the outcomes of saves
 * themselves. PASSWORD wires the pieces together. Its login dialog checks through USERCHK and
 * opens WELMESS from its picture. For a user without a password, it nests a PassUserDialog inside
 * choosePasswordAtLogin. The editing dialogs work on the current row of a Userlist the caller
 * keeps open.
 */
#include "users/screens/userdialogs.h"

#include "data/access.h"
#include "data/session.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "ui/widgets/entryguard.h"
#include "ui/widgets/library.h"
#include "ui/widgets/picturebutton.h"
#include "users/login.h"
#include "users/rights.h"
#include "users/supervisor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace bp {
namespace {

QString thai(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Unlike the login helper, this trims trailing blanks, for use in titles. An all-blank field
// becomes empty, because npos plus one wraps to zero.
std::string fieldText(const xbase::WorkArea& area, std::string_view name) {
    const int i = area.fieldIndex(name);
    if (i < 0)
        return {};
    std::string s(area.raw(i));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

/// Save and Cancel centred in a row.
QHBoxLayout* saveCancelRow(QWidget* dialog, PictureButton*& save, PictureButton*& cancel) {
    // Stretches on both sides centre the two buttons, which are handed back through the references
    // so the caller can connect them.
    auto* row = new QHBoxLayout;
    row->addStretch();
    save = makeSaveButton(dialog);
    cancel = makeCancelButton(dialog);
    row->addWidget(save);
    row->addWidget(cancel);
    row->addStretch();
    return row;
}

} // namespace

// ---------------------------------------------------------------- login

LoginDialog::LoginDialog(Check check, Prompts& prompts, QWidget* parent)
    : DialogBase(cp874("  ส่วนการระบุชื่อผู้ใช้โปรแกรม"), parent), check_(std::move(check)),
      prompts_(prompts) {
    auto* layout = new QVBoxLayout(this);

    picture_ = new QLabel(this);
    // The picture is stretched into a fixed 225 by 175 frame. If welcome.bmp cannot be found or
    // loaded, the frame stays empty but still reacts to clicks.
    picture_->setFixedSize(225, 175);
    picture_->setScaledContents(true);
    picture_->setCursor(Qt::PointingHandCursor);
    picture_->setFrameShape(QFrame::StyledPanel);
    QPixmap pix;
    const QString file = libraryFile(u".\\library\\welcome.bmp");
    if (!file.isEmpty() && pix.load(file))
        picture_->setPixmap(pix);
    picture_->installEventFilter(this);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);

    layout->addWidget(new QLabel(thai("ผู้ใช้โปรแกรม"), this));
    name_ = new QLineEdit(this);
    // Names of up to 15 characters can be typed, although seekUser refuses any code longer than
    // six.
    makeUpperCase(name_, 15);
    layout->addWidget(name_);

    layout->addWidget(new QLabel(thai("รหัสผ่าน"), this));
    password_ = new QLineEdit(this);
    makeUpperCase(password_, 6);
    password_->setEchoMode(QLineEdit::Password);
    layout->addWidget(password_);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(thai("&ตกลง"), this);
    cancel_ = new QPushButton(thai("&ยกเลิก"), this);
    // Neither button becomes the dialog's default button when it gets focus.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &LoginDialog::tryLogin);
    connect(cancel_, &QPushButton::clicked, this, &LoginDialog::reject);
    name_->setFocus();
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    // A mouse release on the picture is consumed even when no welcome hook is set.
    if (watched == picture_ && event->type() == QEvent::MouseButtonRelease) {
        if (welcome_)
            welcome_();
        return true;
    }
    return DialogBase::eventFilter(watched, event);
}

void LoginDialog::tryLogin() {
    const std::string name = entryBytes(name_);
    // An empty check hook counts as a refusal.
    switch (check_ ? check_(name, entryBytes(password_)) : LoginResult::Refused) {
    case LoginResult::LoggedIn:
        accept();
        return;
    case LoginResult::PasswordToChoose:
        // Cancel in the password change ends the login.
        if (choose_ && choose_(name))
            accept();
        else
            reject();
        return;
    // Only a refusal reaches the message below, and the dialog stays open for another try.
    case LoginResult::Refused:
        break;
    }
    prompts_.info(cp874("ส่วนบันทึกรหัสผ่าน"), cp874("ชื่อและรหัสผ่านไม่ถูกต้อง"));
}

bool PASSWORD(Session& session, TableAccess& access, Prompts& prompts, QWidget* parent,
              Beeper* beeper) {
    // The fallback beeper lives in this stack frame, which outlasts every dialog that uses it.
    ConsoleBeeper own; // when the caller passes none
    if (!beeper)
        beeper = &own;
    // The hooks capture locals by reference. This works because every hook runs inside
    // dialog.exec() below.
    LoginDialog dialog(
        [&](const std::string& name, const std::string& password) {
            return USERCHK(session, access, name, password);
        },
        prompts, parent);
    dialog.setWelcome([&session, &dialog] { WELMESS(session.settings(), &dialog); });
    dialog.setChoosePassword([&](const std::string& name) {
        return choosePasswordAtLogin(
            session, access, prompts, name, [&](xbase::WorkArea& userlist) {
                // With firstPassword set, the old-password entry is read-only. The change dialog
                // stores the password itself, and choosePasswordAtLogin then reads PASS_W again.
                PassUserDialog change(userlist, prompts, *beeper, access.clock(), &dialog, true);
                change.exec();
            });
    });
    dialog.exec();
    // Success is read from CUSER, which the login calls set only when a login completes. A
    // cancelled or failed login closes every open table.
    if (!session.CUSER.empty())
        return true;
    session.workspace().closeAll();
    return false;
}

// ---------------------------------------------------------------- rights

TrusteeDialog::TrusteeDialog(xbase::WorkArea& userlist, Prompts& prompts, const Clock& clock,
                             Session* session, QWidget* parent)
    : DialogBase("  " + fieldText(userlist, "CODE") + " : " + fieldText(userlist, "NAME"), parent),
      area_(userlist), prompts_(prompts), clock_(clock), session_(session) {
    const int trustee = area_.fieldIndex("TRUSTEE");
    // A missing TRUSTEE field loads as 42 zeros.
    loaded_ = normalizeRights(trustee < 0 ? std::string_view() : area_.raw(trustee));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int pos = 1; pos <= kRightsInUse; ++pos) {
        // The positions are laid out in two columns of seven. Position 9, for example, goes to row
        // 1, with its label in column 2 and its entry in column 3.
        const int row = (pos - 1) % 7;
        const int col = pos <= 7 ? 0 : 2;
        grid->addWidget(new QLabel(fromCp874(rightsPositionLabel(pos)), this), row, col);
        auto* e = new QLineEdit(this);
        e->setMaxLength(1);
        makeNumeric(e, 1, 0, false);
        e->setText(QString(QLatin1Char(loaded_[static_cast<std::size_t>(pos - 1)])));
        // The guard checks the entry with checkEntry, which shows the level help when the value is
        // bad.
        guardEntry(e, [this, e] { return checkEntry(e); });
        grid->addWidget(e, row, col + 1);
        entries_[static_cast<std::size_t>(pos - 1)] = e;
    }
    layout->addLayout(grid);

    layout->addLayout(saveCancelRow(this, save_, cancel_));
    connect(save_, &QToolButton::clicked, this, &TrusteeDialog::save);
    connect(cancel_, &QToolButton::clicked, this, &TrusteeDialog::reject);
    entries_[0]->setFocus();
}

// Drops the guards that guardEntry registered for this dialog's entries.
TrusteeDialog::~TrusteeDialog() {
    releaseEntryGuards(this);
}

bool TrusteeDialog::checkEntry(QLineEdit* entry) {
    if (TRUSCHK(entryBytes(entry)))
        return true;
    prompts_.info(cp874("  การกำหนดระดับอำนาจ"), rightsLevelHelp());
    return false;
}

std::string TrusteeDialog::rights() const {
    // Positions 15 to 42 keep their loaded digits, and an empty entry counts as '0'.
    std::string s = loaded_;
    for (int pos = 1; pos <= kRightsInUse; ++pos) {
        const std::string e = entryBytes(entries_[static_cast<std::size_t>(pos - 1)]);
        s[static_cast<std::size_t>(pos - 1)] = e.size() == 1 ? e[0] : '0';
    }
    return normalizeRights(s);
}

void TrusteeDialog::save() {
    // Nothing is saved while entryCheckPending reports an entry check that is still outstanding.
    if (entryCheckPending(this))
        return;
    // Every entry is checked again here. The first invalid one gets the help and the focus, and
    // nothing is written.
    for (QLineEdit* e : entries_)
        if (!TRUSCHK(entryBytes(e))) {
            checkEntry(e);
            e->setFocus();
            return;
        }
    saveRights(area_, clock_, rights(), session_);
    // saved() lets the caller tell a save from a cancel after exec returns.
    saved_ = true;
    accept();
}

void TRUSTEE(xbase::WorkArea& userlist, Prompts& prompts, const Clock& clock, Session* session,
             QWidget* parent) {
    TrusteeDialog dialog(userlist, prompts, clock, session, parent);
    dialog.exec();
}

// ---------------------------------------------------------------- password

PassUserDialog::PassUserDialog(xbase::WorkArea& userlist, Prompts& prompts, Beeper& beeper,
                               const Clock& clock, QWidget* parent, bool firstPassword)
    : DialogBase("  " + fieldText(userlist, "CODE") + " - " + fieldText(userlist, "NAME"), parent),
      area_(userlist), prompts_(prompts), beeper_(beeper), clock_(clock) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto addEntry = [&](int row, const char* label) {
        auto* l = new QLabel(thai(label), this);
        auto* e = new QLineEdit(this);
        makeUpperCase(e, 6);
        e->setEchoMode(QLineEdit::Password);
        // None of the entries may be left blank (a read-only one is not asked).
        guardEntry(e, [e] { return e->isReadOnly() || !e->text().trimmed().isEmpty(); });
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    old_ = addEntry(0, "รหัสเ&ดิม");
    new_ = addEntry(1, "รหัสใ&หม่");
    repeat_ = addEntry(2, "&ทวนรหัสใหม่");
    // For a first password, only the new entry and its repetition are asked for; changePassword
    // ignores the old entry when no password is stored.
    if (firstPassword)
        old_->setReadOnly(true);
    layout->addLayout(grid);

    layout->addLayout(saveCancelRow(this, save_, cancel_));
    connect(save_, &QToolButton::clicked, this, &PassUserDialog::save);
    connect(cancel_, &QToolButton::clicked, this, &PassUserDialog::reject);
    (firstPassword ? new_ : old_)->setFocus();
}

PassUserDialog::~PassUserDialog() {
    releaseEntryGuards(this);
}

void PassUserDialog::save() {
    // The blank rule is applied again on Save, and the first blank editable entry takes the focus.
    for (QLineEdit* e : {old_, new_, repeat_})
        if (!e->isReadOnly() && e->text().trimmed().isEmpty()) {
            e->setFocus();
            return;
        }
    // changePassword shows its own result. The dialog closes only on Changed, so a wrong old
    // password or a differing repetition leaves it open.
    if (changePassword(area_, prompts_, beeper_, clock_, entryBytes(old_), entryBytes(new_),
                       entryBytes(repeat_)) == PasswordChange::Changed)
        accept();
}

void PASSUSER(xbase::WorkArea& userlist, Prompts& prompts, Beeper& beeper, const Clock& clock,
              QWidget* parent) {
    PassUserDialog dialog(userlist, prompts, beeper, clock, parent);
    dialog.exec();
}

// ---------------------------------------------------------------- supervisor code

FunPassDialog::FunPassDialog(QWidget* parent)
    : DialogBase(QStringLiteral("  AUTHORITY CHECK"), parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("PASSWORD"), this));
    entry_ = new QLineEdit(this);
    makeUpperCase(entry_, 6);
    layout->addWidget(entry_);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    layout->addWidget(ok_);
    connect(ok_, &QPushButton::clicked, this, &FunPassDialog::accept);
    entry_->setFocus();
}

bool FUNPASS(const Clock& clock, QWidget* parent) {
    FunPassDialog dialog(parent);
    dialog.exec();
    // The code is compared once the dialog has closed, however it was closed; the dialog itself
    // never rejects an entry.
    return supervisorCodeAccepted(entryBytes(dialog.entry()), clock.now());
}

// ---------------------------------------------------------------- welcome

WelcomeDialog::WelcomeDialog(const std::string& text, QWidget* parent)
    : DialogBase(QStringLiteral("  Quarnel"), parent) {
    auto* layout = new QVBoxLayout(this);
    // The text arrives as code page 874 bytes and is converted for display.
    auto* box = new QPlainTextEdit(fromCp874(text), this);
    box->setFixedSize(280, 240);
    layout->addWidget(box);
    auto* back = new QPushButton(thai("&กลับสู่โปรแกรม"), this);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    connect(back, &QPushButton::clicked, this, &WelcomeDialog::reject);
}

void WELMESS(const Settings& settings, QWidget* parent) {
    // A missing or unreadable file means no dialog is shown.
    const auto text = welcomeText(settings);
    if (!text)
        return;
    WelcomeDialog dialog(*text, parent);
    dialog.exec();
}

} // namespace bp
