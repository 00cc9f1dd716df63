// The main window's commands without a window: rights checks, hooks, the
// automatic link after production, and the client area placement.
#include "data/session.h"
#include "data/settings.h"
#include "platform/cp874.h"
#include "platform/launcher.h"
#include "platform/prompts.h"
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace bp;

namespace {

// A controller whose hooks record what ran, in order.
struct Fixture {
    Settings settings;
    Session session{settings};
    ScriptedPrompts prompts;
    RecordingLauncher launcher;
    // Hook calls recorded as text, for example "popcode(3)", so a test compares the whole sequence
    // in one check.
    std::vector<std::string> ran;
    // Each (position, level) pair the rights hook was asked about, in order.
    std::vector<std::pair<int, int>> checked;
    // The answer every call to the rights hook gives.
    bool grant = true;

    ShellCommands hooks() {
        ShellCommands c;
        // rec0 and rec1 return recording lambdas. The name is always a string literal here, so
        // keeping the pointer is enough.
        auto rec0 = [this](const char* name) { return [this, name] { ran.emplace_back(name); }; };
        auto rec1 = [this](const char* name) {
            return [this, name](int n) {
                ran.push_back(std::string(name) + "(" + std::to_string(n) + ")");
            };
        };
        c.process = rec1("process");
        c.interlink = rec1("interlink");
        c.iotest = rec0("iotest");
        c.report = rec0("report");
        c.popcode = rec1("popcode");
        c.fgindex = rec0("fgindex");
        c.fgbackup = rec1("fgbackup");
        c.fgdelete = rec0("fgdelete");
        c.fgrestore = rec1("fgrestore");
        c.dtset = rec0("dtset");
        c.varset = rec0("varset");
        c.fontsel = rec1("fontsel");
        c.printerSetup = rec0("printer");
        return c;
    }
    ShellController controller(bool withRightsHook = true) {
        // Without the hook, rights stays a default-constructed RightsCheck, which leaves the
        // checking to the controller itself.
        RightsCheck rights;
        if (withRightsHook)
            rights = [this](int pos, int level) {
                checked.emplace_back(pos, level);
                return grant;
            };
        return ShellController(settings, session, hooks(), rights, prompts, launcher);
    }
};

} // namespace

// For each command and both hook answers: a command with a position asks the hook exactly once
// with its position and level, and runs its screen only when granted. A position of 0 is never
// checked and always runs. Per the table, the backup, delete and restore commands need level 3 and
// the others level 1.
TEST(ShellController, EachCommandChecksItsRightsThenRunsItsScreen) {
    struct Case {
        Command command;
        int position, level; // 0: no check
        const char* runs;
    } const cases[] = {
        {Command::InterLink, 0, 0, "interlink(2)"},
        {Command::IoTest, 0, 0, "iotest"},
        {Command::Report, 2, 1, "report"},
        {Command::CodeCompany, 3, 1, "popcode(1)"},
        {Command::CodeRawMat, 4, 1, "popcode(2)"},
        {Command::CodeFormula, 5, 1, "popcode(3)"},
        {Command::CodeUnit, 8, 1, "popcode(6)"},
        {Command::CodeUser, 6, 1, "popcode(4)"},
        {Command::CodeReport, 7, 1, "popcode(5)"},
        {Command::FileMaintenance, 9, 1, "fgindex"},
        {Command::BackupWork, 10, 3, "fgbackup(1)"},
        {Command::BackupCodes, 10, 3, "fgbackup(2)"},
        {Command::DeleteWork, 11, 3, "fgdelete"},
        {Command::RestoreWork, 12, 3, "fgrestore(1)"},
        {Command::RestoreCodes, 12, 3, "fgrestore(2)"},
        {Command::DateTime, 13, 1, "dtset"},
        {Command::Variables, 14, 1, "varset"},
        {Command::Printer, 0, 0, "printer"},
        {Command::ReportFont1, 14, 1, "fontsel(1)"},
        {Command::ReportFont2, 14, 1, "fontsel(2)"},
        {Command::ReportFont3, 14, 1, "fontsel(3)"},
        {Command::DocumentFont1, 14, 1, "fontsel(4)"},
        {Command::DocumentFont2, 14, 1, "fontsel(5)"},
        {Command::DocumentFont3, 14, 1, "fontsel(6)"},
    };
    for (const Case& c : cases) {
        for (bool grant : {true, false}) {
            // A fresh fixture per run, so ran and checked hold only this run.
            Fixture f;
            f.grant = grant;
            f.controller().run(c.command);
            const bool checks = c.position != 0;
            if (checks)
                EXPECT_EQ(f.checked, (std::vector<std::pair<int, int>>{{c.position, c.level}}))
                    << c.runs;
            else
                EXPECT_TRUE(f.checked.empty()) << c.runs;
            const bool runs = grant || !checks;
            EXPECT_EQ(f.ran, runs ? std::vector<std::string>{c.runs} : std::vector<std::string>{})
                << c.runs << " grant=" << grant;
        }
    }
}

// Production is always checked at position 1, level 1. With CALINK "1", the link screen runs with
// 1 after production, or on its own when production is refused. "0" or an empty setting runs no
// link.
TEST(ShellController, ProductionIsFollowedByTheAutomaticLinkEvenWhenRefused) {
    struct Case {
        const char* calink;
        bool grant;
        std::vector<std::string> ran;
    } const cases[] = {
        {"1", true, {"process(9)", "interlink(1)"}},
        {"1", false, {"interlink(1)"}},
        {"0", true, {"process(9)"}},
        {"0", false, {}},
        {"", true, {"process(9)"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.settings.CALINK = c.calink;
        f.grant = c.grant;
        f.controller().run(Command::Process);
        EXPECT_EQ(f.ran, c.ran) << c.calink << " grant=" << c.grant;
        EXPECT_EQ(f.checked, (std::vector<std::pair<int, int>>{{1, 1}}));
    }
}

// With a user logged in, production receives the level at position 1 of CTRUSTEE, its first
// character: "412…" gives process(4). With no user, as in the cases above, it receives 9.
TEST(ShellController, ProductionGetsTheUsersLevelAtPositionOne) {
    Fixture f;
    f.settings.CALINK = "0";
    f.session.CUSER = "SOMCHAI";
    f.session.CTRUSTEE = "412000000000000000000000000000000000000000";
    f.controller().run(Command::Process);
    EXPECT_EQ(f.ran, std::vector<std::string>{"process(4)"});
}

// Without a hook, the controller reads levels from CTRUSTEE itself. With no user logged in, every
// check passes and no prompt is shown.
TEST(ShellController, WithoutARightsHookOnlyALoggedInUsersDigitsRestrict) {
    Fixture f;
    f.settings.CALINK = "1";
    auto c = f.controller(false);
    c.run(Command::BackupWork);
    EXPECT_EQ(f.ran, std::vector<std::string>{"fgbackup(1)"})
        << "no user logged in: every check passes";
    EXPECT_TRUE(f.prompts.shown().empty());

    f.ran.clear();
    f.session.CUSER = "A";
    f.session.CTRUSTEE = "0111111112333000000000000000000000000000000";
    // Position 1 holds '0', below the level 1 needed, so production is refused. The link still
    // runs because CALINK is "1".
    c.run(Command::Process);
    c.run(Command::BackupWork); // position 10 holds 2, needs 3
    c.run(Command::DeleteWork); // position 11 holds 3
    EXPECT_EQ(f.ran, (std::vector<std::string>{"interlink(1)", "fgdelete"}));
    // One refusal prompt each for production and the backup.
    ASSERT_EQ(f.prompts.shown().size(), 2u);
    EXPECT_EQ(f.prompts.shown()[0].title, cp874("  ส่วนการกำหนดอำนาจ"));
    EXPECT_EQ(f.prompts.shown()[0].text, cp874("คุณไม่มีอำนาจที่จะใช้คำสั่งนี้"));
}

// With no hooks and no rights check, Calc and NotePad go to the launcher by name, and Exit starts
// nothing and shows nothing. Every command without a hook shows the not-available info prompt,
// including production's link run.
TEST(ShellController, ExternalProgramsAndScreensNotYetThere) {
    Fixture f;
    ShellController c(f.settings, f.session, ShellCommands{}, {}, f.prompts, f.launcher);
    c.run(Command::Calc);
    c.run(Command::NotePad);
    c.run(Command::Exit);
    EXPECT_EQ(f.launcher.started(), (std::vector<std::string>{"Calc", "NotePad"}));
    EXPECT_TRUE(f.prompts.shown().empty());

    f.settings.CALINK = "1";
    c.run(Command::Process);
    c.run(Command::CodeFormula);
    ASSERT_EQ(f.prompts.shown().size(), 3u) << "production, its link run and the formula table";
    for (const auto& shown : f.prompts.shown()) {
        EXPECT_EQ(shown.kind, PromptKind::Info);
        EXPECT_EQ(shown.text, notAvailableText());
    }
}

// Per the table, the header and picture are centred horizontally at a width of 720 and the credit
// at 560: at 1024 wide, (1024 − 720) / 2 = 152 and (1024 − 560) / 2 = 232. The picture sits 42
// below the header. At 640×480, (640 − 720) / 2 = −40 is held at 0, while the credit still gets
// (640 − 560) / 2 = 40.
TEST(ClientPlacement, FollowsTheFormulasAndStaysOnSmallScreens) {
    struct Case {
        int w, h;
        QRect header, picture, credit;
    } const cases[] = {
        {1024, 768, {152, 71, 720, 30}, {152, 113, 720, 480}, {232, 606, 560, 30}},
        {1280, 1024, {280, 156, 720, 30}, {280, 198, 720, 480}, {360, 691, 560, 30}},
        {800, 600, {40, 15, 720, 30}, {40, 57, 720, 480}, {120, 550, 560, 30}},
        // Too small for the formulas: nothing goes above or left of the area.
        {640, 480, {0, 0, 720, 30}, {0, 42, 720, 480}, {40, 535, 560, 30}},
    };
    for (const Case& c : cases) {
        const ClientPlacement p = clientPlacement(c.w, c.h);
        EXPECT_EQ(p.header, c.header) << c.w << "x" << c.h;
        EXPECT_EQ(p.picture, c.picture) << c.w << "x" << c.h;
        EXPECT_EQ(p.credit, c.credit) << c.w << "x" << c.h;
    }
}

// The working directory is switched to a fresh folder. help returns false and opens nothing until
// MAIN.HLP exists there. Then it opens that file through the launcher's open, not start, with no
// prompt. The old directory is restored and the folder removed at the end.
TEST(ShellController, F1OpensTheHelpFileOfTheCurrentFolderWhenThereIsOne) {
    Fixture f;
    ShellController c = f.controller();
    // The process id in the folder name keeps concurrent runs from sharing a folder.
    const std::string dir = ::testing::TempDir() + "helpdir_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    EXPECT_FALSE(c.help()) << "no help file: nothing is started, nothing shown";
    EXPECT_TRUE(f.launcher.opened().empty());

    std::ofstream(dir + "/MAIN.HLP") << "help";
    EXPECT_TRUE(c.help()) << "found without regard to case";
    ASSERT_EQ(f.launcher.opened().size(), 1u);
    EXPECT_TRUE(f.launcher.opened()[0].ends_with("MAIN.HLP")) << f.launcher.opened()[0];
    EXPECT_TRUE(f.launcher.started().empty());
    EXPECT_TRUE(f.prompts.shown().empty());

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
