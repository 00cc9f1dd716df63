/*
 * These tests cover start-up and the error handler that start-up code runs into. InTempDir gives
 * each test a fresh temporary current directory, so the INI files, tables and Error.log the code
 * under test writes land there and are removed with it. Settings come first, then a Session over
 * them, then a Startup over both. run() takes the settings argument, and the tests expect it to
 * load or create the INI, clear the user and ask the login hook. Error tests install an
 * ErrorHandler with a scripted prompt and a manual clock, and replace its exit with a recorder, so
 * exits can be counted without ending the test program.
 */
#include "data/inifile.h"
#include "data/session.h"
#include "data/settings.h"
#include "files.h"
#include "platform/clock.h"
#include "shell/errorhandler.h"
#include "shell/startup.h"
#include "xbase/expr.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace bp;

using bp::test::writeFile;

namespace {

// Runs each test inside its own temporary current directory.
struct InTempDir : ::testing::Test {
    // Built before SetUp runs, and it deletes the folder and its contents when the fixture is
    // destroyed.
    QTemporaryDir dir;
    // Captured at construction, before SetUp changes the directory, so TearDown can go back to it.
    std::string old = QDir::currentPath().toStdString();
    // Relative names such as "main.ini" and "Error.log" in the code under test resolve inside the
    // temporary folder.
    void SetUp() override { ASSERT_EQ(::chdir(dir.path().toLocal8Bit().constData()), 0); }
    void TearDown() override { ASSERT_EQ(::chdir(old.c_str()), 0); }
};

} // namespace

TEST_F(InTempDir, SettingsPathFromTheArgument) {
    QDir(dir.path()).mkpath(QStringLiteral("Plant/Conf"));
    writeFile("main.ini", "");
    writeFile("Plant/Conf/Line2.INI", "");
    // Each pair is an argument and the path expected from it. For example, "plant\\conf\\line2"
    // has its separators turned and ".ini" added, and it then matches the existing
    // Plant/Conf/Line2.INI without regard to case. "NEW" matches no file, so it keeps its spelling
    // and gets ".ini".
    const std::pair<const char*, const char*> cases[] = {
        {"", "main.ini"},                               // ".\MAIN.INI" found without regard to case
        {".\\MAIN.INI", "main.ini"},                    //
        {"plant\\conf\\line2", "Plant/Conf/Line2.INI"}, // Windows separators, ".ini" appended
        {"Plant/Conf/other.cfg", "Plant/Conf/other.cfg"}, // a new file keeps its spelling
        {"NEW", "NEW.ini"},
    };
    for (const auto& [arg, expected] : cases)
        EXPECT_EQ(settingsFilePath(arg), expected) << arg;
}

TEST_F(InTempDir, FirstStartCreatesMainIniAndStartsWithoutAUser) {
    Settings settings;
    Session session(settings);
    // Stale values are set first, so the test shows that run() clears them.
    session.CUSER = "OLD";
    session.CTRUSTEE = "9";
    Startup startup(settings, session);
    EXPECT_TRUE(startup.run(""));
    EXPECT_TRUE(IniFile("MAIN.INI").exists());
    EXPECT_EQ(settings.VARFILE, "MAIN.INI");
    EXPECT_EQ(session.CUSER, "");
    EXPECT_EQ(session.CTRUSTEE, "");
    // The font expected when the INI holds no [Font] section.
    EXPECT_EQ(startup.screenFont().face, "MS Sans Serif");
    EXPECT_EQ(startup.screenFont().width, 0);
    EXPECT_EQ(startup.screenFont().height, -25);
}

TEST_F(InTempDir, ScreenFontAndColourFromTheFile) {
    // CR LF line ends, a blank before a value and a fractional height check how the reader parses
    // values. "-18.6" is expected to give -18, cut toward zero rather than rounded.
    writeFile("PLANT.INI", "[Font]\r\nFont0=Tahoma\r\nWidth0= 7\r\nHeight0=-18.6\r\n"
                           "[Misc]\r\nColor_R=0\r\nColor_G=0\r\nColor_B=255\r\n");
    Settings settings;
    Session session(settings);
    Startup startup(settings, session);
    // "plant" resolves to the existing PLANT.INI, whose spelling VARFILE then keeps.
    EXPECT_TRUE(startup.run("plant"));
    EXPECT_EQ(settings.VARFILE, "PLANT.INI");
    EXPECT_EQ(startup.screenFont().face, "Tahoma");
    EXPECT_EQ(startup.screenFont().width, 7);
    EXPECT_EQ(startup.screenFont().height, -18);
    // The red, green and blue values combine as R + G*256 + B*65536, so 0 + 0 + 255*65536 =
    // 16711680.
    EXPECT_DOUBLE_EQ(settings.CCOLOR, 16711680);
}

TEST_F(InTempDir, LoginDecidesWhetherTheMainWindowComes) {
    // Both outcomes are tried, because run() is expected to return whatever the login returns.
    for (const bool ok : {true, false}) {
        Settings settings;
        Session session(settings);
        Startup startup(settings, session);
        bool asked = false;
        startup.setLogin([&](Session& s) {
            asked = true;
            // Settings are loaded and no user is set when the login runs.
            EXPECT_EQ(s.settings().VARFILE, "MAIN.INI");
            EXPECT_EQ(s.CUSER, "");
            if (ok)
                s.CUSER = "ADMIN";
            return ok;
        });
        EXPECT_EQ(startup.run(""), ok);
        EXPECT_TRUE(asked);
        EXPECT_EQ(session.CUSER, ok ? "ADMIN" : "");
    }
}

// Retry is chosen at the prompt during start-up. The handler is expected to call exit with 1 and
// write Error.log rather than hand Retry back.
TEST_F(InTempDir, ErrorDuringStartUpAnsweredWithRetryEndsTheProgram) {
    ScriptedErrorPrompt prompt({ErrorChoice::Retry});
    ManualClock clock;
    ErrorHandler handler(prompt, clock);
    std::vector<int> exits;
    handler.setExit([&](int code) { exits.push_back(code); });
    handler.install();

    Settings settings;
    Session session(settings);
    handler.attachSession(session);
    Startup startup(settings, session);
    startup.setLogin([](Session&) {
        xbase::ErrorRecord r;
        r.genCode = xbase::EG_NOVAR;
        r.subsystem = "BASE";
        r.subCode = 1003;
        r.description = "Variable does not exist";
        r.operation = "CWELCOME";
        r.canRetry = true;
        const auto reply = xbase::raiseError(r);
        // The recording exit returns instead of ending the process, so raiseError comes back, and
        // its reply must not be Retry.
        EXPECT_NE(reply.kind, xbase::ErrorReply::Retry);
        return true;
    });
    startup.run("");
    // Exactly one exit, with code 1.
    EXPECT_EQ(exits, std::vector<int>{1});
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Error.log")));
}

TEST_F(InTempDir, RefusedOpenSetsTheSessionsFailureFlag) {
    ScriptedErrorPrompt prompt;
    ManualClock clock;
    ErrorHandler handler(prompt, clock);
    // Any exit at all fails the test, because these errors must be settled without one.
    handler.setExit([](int) { FAIL() << "must not end"; });
    Settings settings;
    Session session(settings);
    handler.attachSession(session);
    handler.install();

    for (const int gen : {int(xbase::EG_OPEN), int(xbase::EG_APPENDLOCK)}) {
        // The flag is reset on each pass, so each error code is shown to set it on its own.
        session.workspace().setNetErr(false);
        xbase::ErrorRecord r;
        r.genCode = gen;
        // Only the open error carries an operating-system code, 32. The append-lock error has 0.
        r.osCode = gen == xbase::EG_OPEN ? 32 : 0;
        r.canDefault = true;
        EXPECT_EQ(xbase::raiseError(r).kind, xbase::ErrorReply::Default);
        EXPECT_TRUE(session.workspace().netErr()) << gen;
    }
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Error.log")));
}

TEST_F(InTempDir, LogListsTheOpenWorkAreas) {
    // Real tables are created in the temporary folder, so areaFacts reads live work areas.
    xbase::Workspace::create("BATCHING", {{"ITEM", 'C', 4, 0}, {"ACTUAL1", 'N', 8, 1}});
    xbase::Workspace::create("DETAIL", {{"FORMULA", 'C', 10, 0}});
    Settings settings;
    Session session(settings);
    auto* batching = session.workspace().use("BATCHING");
    ASSERT_NE(batching, nullptr);
    ASSERT_TRUE(batching->append());
    batching->put("ITEM", xbase::Value::text("0001"));
    batching->commit();
    batching->createIndex("BATCHIX", "ITEM");
    auto* detail = session.workspace().use("DETAIL");
    ASSERT_NE(detail, nullptr);
    detail->createIndex("DETAILIX", "FORMULA");
    batching->setRelation(
        *detail, [](const xbase::WorkArea&, xbase::Value& v) { v = xbase::Value::text("X"); },
        "FORMULA");

    const auto areas = areaFacts(session);
    ASSERT_EQ(areas.size(), 2u);
    // BATCHING was opened first, so it is area 1.
    EXPECT_EQ(areas[0].number, 1);
    EXPECT_EQ(areas[0].alias, "BATCHING");
    // DETAIL was opened last, so it is the current area and BATCHING is not.
    EXPECT_FALSE(areas[0].current);
    // The single appended record, with the record pointer still on it.
    EXPECT_EQ(areas[0].recNo, 1u);
    EXPECT_EQ(areas[0].recCount, 1u);
    ASSERT_EQ(areas[0].indexes.size(), 1u);
    EXPECT_EQ(areas[0].indexes[0].key, "ITEM");
    EXPECT_EQ(areas[0].indexes[0].order, "BATCHIX");
    ASSERT_EQ(areas[0].relations.size(), 1u);
    EXPECT_EQ(areas[0].relations[0].expression, "FORMULA");
    EXPECT_EQ(areas[0].relations[0].child, "DETAIL");
    // BATCHIX is the only index on BATCHING, and it controls the order.
    EXPECT_TRUE(areas[0].indexes[0].controlling);
    EXPECT_EQ(areas[1].alias, "DETAIL");
    EXPECT_TRUE(areas[1].current);
    // DETAIL has no records, so it sits at end of file.
    EXPECT_TRUE(areas[1].eof);
    EXPECT_TRUE(areas[1].relations.empty());
    // Closes the tables this test opened.
    session.workspace().closeAll();
}

TEST_F(InTempDir, StoredExpressionsMeetTheHandler) {
    // Two Default answers are scripted for the unknown-variable error. The test needs at least one
    // of them.
    ScriptedErrorPrompt prompt({ErrorChoice::Default, ErrorChoice::Default});
    ManualClock clock;
    ErrorHandler handler(prompt, clock);
    std::vector<int> exits;
    handler.setExit([&](int code) { exits.push_back(code); });
    handler.install();
    Settings settings;
    Session session(settings);
    handler.attachSession(session);
    // Running start-up loads the settings whose globals the expressions read below.
    Startup(settings, session).run("");

    xbase::Environment env(&session.workspace());
    // The session's provider makes the settings globals, such as cSerial, resolvable by name.
    env.variables().addProvider(session.variableProvider());

    // Division by zero gives 0 and shows nothing.
    const xbase::Value sum = xbase::evaluate("10/0 + 5", env);
    ASSERT_TRUE(sum.isNumber());
    EXPECT_EQ(sum.num(), 5);
    // Settings globals are reachable by name.
    EXPECT_EQ(xbase::evaluate("left(cSerial,4)", env).str(), "1234");
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Error.log")));

    // A variable that does not exist shows the dialog and writes the log.
    try {
        // An unknown name reaches the handler. Default turns it into NIL, and the addition with
        // NIL can raise again and end in a thrown xbase::Error.
        xbase::evaluate("cNoSuchThing + 1", env);
    } catch (const xbase::Error&) {
        // Default could not settle it: the evaluation gives up.
    }
    // (Default makes it NIL, and the addition then fails in turn.)
    ASSERT_GE(prompt.asked.size(), 1u);
    // The message carries the variable's name upper-cased.
    EXPECT_NE(prompt.asked[0].message.find("CNOSUCHTHING"), std::string::npos)
        << prompt.asked[0].message;
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Error.log")));
    EXPECT_TRUE(exits.empty());
}
