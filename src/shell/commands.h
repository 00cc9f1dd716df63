#pragma once
// The main window's commands without widgets: what each toolbar button and menu
// item runs, the rights it needs, the menu and toolbar as data, and the
// placement of the client area.

#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bp {

class Launcher;
class Prompts;
class Session;
struct Settings;

/// Entry points of the screens the main window opens. Each is a hook so that
/// the subsystems plug their screens in; an empty hook gets a placeholder that
/// says the screen is not available yet (see withPlaceholders).
struct ShellCommands {
    std::function<void(int level)> process;  // production screen, level at rights position 1
    std::function<void(int mode)> interlink; // link run: 1 automatic, 2 started by hand
    std::function<void()> iotest;            // I/O test screen
    std::function<void()> report;            // report generator
    std::function<void(int table)> popcode;  // code-table browser, maintenance mode, table 1..6
    std::function<void()> fgindex;           // reindex
    std::function<void(int mode)> fgbackup;  // 1 work data, 2 code tables
    std::function<void()> fgdelete;          // delete work data
    std::function<void(int mode)> fgrestore; // 1 work data, 2 code tables
    std::function<void()> dtset;             // date and time
    std::function<void()> varset;            // system settings
    std::function<void(int n)> fontsel;      // report/document font 1..6
    std::function<void()> printerSetup;      // the platform's printer setup
};

/// The rights check in front of a command: true when the user may go on; a
/// refusal shows its own message.
using RightsCheck = std::function<bool(int position, int level)>;

/// c with every empty hook replaced by an information box saying the screen
/// is not available yet.
ShellCommands withPlaceholders(ShellCommands c, Prompts& prompts);

/// The text of the placeholder box (stored bytes).
std::string notAvailableText();

enum class Command {
    Process,
    InterLink,
    IoTest,
    Report,
    CodeCompany,
    CodeRawMat,
    CodeFormula,
    CodeUnit,
    CodeUser,
    CodeReport,
    FileMaintenance,
    BackupWork,
    BackupCodes,
    DeleteWork,
    RestoreWork,
    RestoreCodes,
    DateTime,
    Variables,
    Printer,
    ReportFont1,
    ReportFont2,
    ReportFont3,
    DocumentFont1,
    DocumentFont2,
    DocumentFont3,
    NotePad,
    Calc,
    Exit,
};

/// Rights position and level a command checks first; nullopt: no check.
struct Right {
    int position;
    int level;
};
std::optional<Right> rightFor(Command c);

/// A toolbar button. Texts are UTF-8 source text.
struct ToolButtonDef {
    const char* picture; // as the system names it: ".\library\Process.bmp"
    const char* status;
    const char* tooltip;
    Command command;
};
const std::vector<ToolButtonDef>& toolbarButtons();

/// A menu item or sub-menu (children not empty). Texts are UTF-8 source text.
struct MenuDef {
    const char* text;
    const char* status;
    std::optional<Command> command;
    bool separatorAfter = false;
    std::vector<MenuDef> children;
};
/// BUILDMENU's content: the top-level items, left to right.
const std::vector<MenuDef>& menuBar();

/// Runs the commands: rights check, the screen's hook, and after the
/// production command the automatic link run when Link/Auto is "1".
class ShellController {
public:
    /// rights empty: every check passes while no user is logged in; for a
    /// logged-in user the digit of CTRUSTEE at the position must reach the
    /// level (the refusal is shown through prompts).
    ShellController(Settings& settings, Session& session, ShellCommands commands,
                    RightsCheck rights, Prompts& prompts, Launcher& launcher);

    /// Runs c as its button or menu item does. Exit is the window's business
    /// and does nothing here.
    void run(Command c);

    const ShellCommands& commands() const { return commands_; }

    /// F1: opens the help file "Main.hlp" of the current folder (found without
    /// regard to case) with the desktop's opener. False, and nothing shown,
    /// when there is no help file or nothing to open it with.
    bool help();

private:
    bool allowed(Command c);

    Settings& settings_;
    Session& session_;
    ShellCommands commands_;
    RightsCheck rights_;
    Prompts& prompts_;
    Launcher& launcher_;
};

/// Where the client area's three elements go on a W x H screen: a 720 x 480
/// picture centred horizontally with its top at a third of the height left
/// over, the 720 x 30 header above it and the 560 x 30 credit line below.
/// Coordinates are never negative: on a screen too small the three keep their
/// distances and start at the top or left edge.
struct ClientPlacement {
    QRect header;
    QRect picture;
    QRect credit;
};
ClientPlacement clientPlacement(int screenWidth, int screenHeight);

} // namespace bp
