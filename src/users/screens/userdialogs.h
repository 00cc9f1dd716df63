#pragma once
// The screens of users and rights: login, rights editor, password change,
// supervisor code and welcome text. Each is a modal dialog over the logic in
// users/; the functions named like the system's commands run one.

#include "ui/widgets/dialogbase.h"
#include "users/login.h"
#include "xbase/workspace.h"

#include <QLineEdit>

#include <array>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace bp {

class Beeper;
class Clock;
class PictureButton;
class Prompts;
class Session;
class TableAccess;
struct Settings;

/// The login dialog. OK asks the check with the two entries (upper case);
/// a failure shows its message and the dialog stays, without a limit. A user
/// who has no password yet must choose one: the dialog closes as accepted
/// when the choice hook says a password was set, as rejected otherwise.
class LoginDialog final : public DialogBase {
    Q_OBJECT
public:
    using Check = std::function<LoginResult(const std::string& name, const std::string& password)>;
    /// Runs the password change for the named user; true when a password is set.
    using ChoosePassword = std::function<bool(const std::string& name)>;
    LoginDialog(Check check, Prompts& prompts, QWidget* parent = nullptr);

    /// Called when the welcome picture is clicked.
    void setWelcome(std::function<void()> welcome) { welcome_ = std::move(welcome); }
    void setChoosePassword(ChoosePassword choose) { choose_ = std::move(choose); }

    QLineEdit* nameEntry() const { return name_; }
    QLineEdit* passwordEntry() const { return password_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* picture() const { return picture_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tryLogin();
    Check check_;
    Prompts& prompts_;
    std::function<void()> welcome_;
    ChoosePassword choose_;
    QLabel* picture_;
    QLineEdit* name_;
    QLineEdit* password_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

/// PASSWORD: runs the login dialog against Userlist. True when a user has
/// logged in; otherwise closes all tables and returns false. A user whose
/// stored password is blank is asked to choose one in the password change
/// (the old password is not asked); Cancel there ends the login without a
/// user. beeper: the password change's tone (the program's when null).
bool PASSWORD(Session& session, TableAccess& access, Prompts& prompts, QWidget* parent = nullptr,
              Beeper* beeper = nullptr);

/// The rights editor for the current row of an open Userlist.
class TrusteeDialog final : public DialogBase {
    Q_OBJECT
public:
    /// session: the logged-in user's CTRUSTEE follows a save of their own row.
    /// clock: the wait for the row's lock pauses on it.
    TrusteeDialog(xbase::WorkArea& userlist, Prompts& prompts, const Clock& clock, Session* session,
                  QWidget* parent = nullptr);
    ~TrusteeDialog() override;

    QLineEdit* entry(int position) const {
        return entries_.at(static_cast<std::size_t>(position - 1));
    }
    PictureButton* saveButton() const { return save_; }
    PictureButton* cancelButton() const { return cancel_; }
    /// The 42 digits the dialog would save now.
    std::string rights() const;
    bool saved() const { return saved_; }

private:
    /// TRUSCHK with its level help; false keeps the focus on the entry.
    bool checkEntry(QLineEdit* entry);
    void save();
    xbase::WorkArea& area_;
    Prompts& prompts_;
    const Clock& clock_;
    Session* session_;
    std::string loaded_;
    std::array<QLineEdit*, 14> entries_{};
    PictureButton* save_;
    PictureButton* cancel_;
    bool saved_ = false;
};

void TRUSTEE(xbase::WorkArea& userlist, Prompts& prompts, const Clock& clock, Session* session,
             QWidget* parent = nullptr);

/// The password change for the current row of an open Userlist.
class PassUserDialog final : public DialogBase {
    Q_OBJECT
public:
    /// firstPassword: the row has no password yet and the old-password entry
    /// is read-only and not asked for (the login's forced choice). clock: the
    /// wait for the row's lock pauses on it.
    PassUserDialog(xbase::WorkArea& userlist, Prompts& prompts, Beeper& beeper, const Clock& clock,
                   QWidget* parent = nullptr, bool firstPassword = false);
    ~PassUserDialog() override;

    QLineEdit* oldEntry() const { return old_; }
    QLineEdit* newEntry() const { return new_; }
    QLineEdit* repeatEntry() const { return repeat_; }
    PictureButton* saveButton() const { return save_; }
    PictureButton* cancelButton() const { return cancel_; }

private:
    void save();
    xbase::WorkArea& area_;
    Prompts& prompts_;
    Beeper& beeper_;
    const Clock& clock_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeat_;
    PictureButton* save_;
    PictureButton* cancel_;
};

void PASSUSER(xbase::WorkArea& userlist, Prompts& prompts, Beeper& beeper, const Clock& clock,
              QWidget* parent = nullptr);

/// The supervisor code prompt. The code is compared with the clock when the
/// dialog closes.
class FunPassDialog final : public DialogBase {
    Q_OBJECT
public:
    explicit FunPassDialog(QWidget* parent = nullptr);
    QLineEdit* entry() const { return entry_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLineEdit* entry_;
    QPushButton* ok_;
};

/// FUNPASS: true when the code typed equals the code of the moment the
/// dialog closed; nothing is shown otherwise.
bool FUNPASS(const Clock& clock, QWidget* parent = nullptr);

/// The welcome text in a read-and-forget box.
class WelcomeDialog final : public DialogBase {
    Q_OBJECT
public:
    WelcomeDialog(const std::string& text, QWidget* parent = nullptr);
};

/// WELMESS: shows "DocFile.txt" of the table directory; nothing without it.
void WELMESS(const Settings& settings, QWidget* parent = nullptr);

} // namespace bp
