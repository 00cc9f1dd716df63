// The real port code against the simulator program over a pseudo-terminal.

#include "data/settings.h"
#include "mixing/iotest.h"
#include "mixing/plantframes.h"
#include "mixing/plantline.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "platform/qtserialline.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace bp;
namespace fs = std::filesystem;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char arg0[] = "e2e";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// One simulator process in its own directory, with fast flows so that a hopper
// fills in well under a second.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> extra = {}) {
        char tmpl[] = "/tmp/plantsim-e2e-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::vector<std::string> args{
            PLANTSIM_EXE,         "--dir",     dir_.string(),       "--log",
            log().string(),       "--control", control().string(),  "--set",
            "ind*.coarse=100",    "--set",     "ind*.medium=40",    "--set",
            "ind*.fine=10",       "--set",     "ind*.inflight=0.5", "--set",
            "ind*.discharge=200", "--set",     "bag.delay=200"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        for (int i = 0; i < 500 && !fs::is_symlink(dir_ / "COM1"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool ready() const { return pid_ > 0 && fs::is_symlink(dir_ / "COM1"); }
    std::string dir() const { return dir_.string(); }
    fs::path log() const { return dir_ / "frames.log"; }
    fs::path control() const { return dir_ / "control.txt"; }
    // Appends a control line and waits until the simulator has applied it.
    void command(const std::string& line) {
        std::ofstream(control(), std::ios::app) << line << "\n";
        const std::string applied = "CTL         " + line;
        for (int i = 0; i < 1000; ++i) {
            const auto f = frames();
            if (std::find(f.begin(), f.end(), applied) != f.end())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "simulator did not apply: " << line;
    }
    // Log lines without their time stamps: "IN  ind1    <02><01>R!<0D><0A>".
    std::vector<std::string> frames() const {
        std::ifstream in(log());
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l.substr(24));
        return out;
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

struct EndToEnd : ::testing::Test {
    Settings settings;
    SystemClock clock;
    ScriptedPrompts prompts;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<QtSerialLine> line;
    std::unique_ptr<PlantLine> plant;

    void start(std::vector<std::string> extra = {}) {
        app();
        sim = std::make_unique<SimProcess>(std::move(extra));
        ASSERT_TRUE(sim->ready());
        line = std::make_unique<QtSerialLine>(sim->dir());
        plant = std::make_unique<PlantLine>(settings, *line, clock, prompts);
        ASSERT_TRUE(plant->COPEN()) << (prompts.shown().empty() ? "" : prompts.shown()[0].text);
    }
    double settledWeight(int n) {
        double last = -1;
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(plant->HP_COMM(n, frames::ReadWeight, 0, 0, 0, 0, false));
            if (plant->cMActual[n - 1] == last && i > 2)
                break;
            last = plant->cMActual[n - 1];
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    }
};

} // namespace

TEST_F(EndToEnd, WeighReleaseAndDischarge) {
    start();
    ASSERT_TRUE(plant->HP_COMM(1, frames::ReadWeight));
    EXPECT_EQ(plant->cMActual[0], 0);
    EXPECT_EQ(plant->cLink, "-----");

    // Final 20, Fast 15, Big 10: the hopper ends 0.5 kg over, the in-flight amount.
    ASSERT_TRUE(plant->HP_COMM(1, frames::SetCutOffs, 20, 15, 10, 0, false));
    EXPECT_NEAR(settledWeight(1), 20.5, 0.11);

    ASSERT_TRUE(plant->HP_COMM(1, frames::Release, 0, 0, 0, 0, false));
    ASSERT_TRUE(plant->HP_COMM(1, frames::OpenDischarge, 0, 0, 0, 0, false));
    EXPECT_EQ(settledWeight(1), 0);
    ASSERT_TRUE(plant->HP_COMM(1, frames::SetCutOffs, 0, 0, 0, 0, false));
    plant->CLOSE();

    const auto log = sim->frames();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "IN  ind1    <02><01>R!<0D><0A>");
    EXPECT_EQ(log[1].substr(0, 27), "OUT ind1    <02><01> 000000");
    EXPECT_NE(std::find(log.begin(), log.end(), "IN  ind1    <02><01>O10000000<0D><0A>"),
              log.end());
}

TEST_F(EndToEnd, OutputsAndTheBagInput) {
    start();
    ASSERT_TRUE(plant->IOCONTROL("W", 1, 1, true));
    ASSERT_TRUE(plant->IOCONTROL("W", 2, 1, true));
    ASSERT_TRUE(plant->IOCONTROL("W", 2, 0, true));
    EXPECT_EQ(plant->pInput, "00000000");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(plant->IOCONTROL("R", 0, 0, true));
    EXPECT_EQ(plant->pInput, "00001000");
    ASSERT_TRUE(plant->IOCONTROL("W", 3, 1, true));
    ASSERT_TRUE(plant->IOCONTROL("W", 3, 0, true));
    EXPECT_EQ(plant->pInput, "00000000");
    ASSERT_TRUE(plant->IOCONTROL("C", 0, 0, true));
    const auto log = sim->frames();
    EXPECT_NE(std::find(log.begin(), log.end(), "IN  io      <02><00>W<03><00><03>"), log.end());
    EXPECT_EQ(log.back(), "OUT io      <02><00>W<00><00><00><03>");
}

TEST_F(EndToEnd, IoTestWithLinesThreeAndFourUnassigned) {
    settings.CMPORT = "012--";
    start();
    plant->CLOSE();
    RecordingBeeper beeper;
    IoTest test(settings, *plant, beeper);
    test.IOSTART();
    EXPECT_EQ(test.cSay[0], cp874("หัวอ่านที่ 1 = 0.0"));
    EXPECT_EQ(test.cSay[1], cp874("หัวอ่านที่ 2 = 0.0"));
    EXPECT_EQ(test.cSay[2], cp874("หัวอ่านที่ 3 = ERROR"));
    EXPECT_EQ(test.cSay[3], cp874("หัวอ่านที่ 4 = ERROR"));
    EXPECT_EQ(test.cSay[4], cp874("กล่องควบคุม = OK"));
    EXPECT_EQ(beeper.tones().size(), 5u);
    // Nothing went to lines 3 and 4: only two indicators and the controller were asked.
    std::vector<std::string> asked;
    for (const auto& f : sim->frames())
        if (f.starts_with("IN "))
            asked.push_back(f.substr(4, 4));
    EXPECT_EQ(asked, (std::vector<std::string>{"ind1", "ind2", "io  "}));
}

TEST_F(EndToEnd, SilentIndicatorFailsAfterTwoSeconds) {
    start({"--fault", "ind3=garbled"});
    EXPECT_FALSE(plant->HP_COMM(3, frames::ReadWeight));
    EXPECT_EQ(plant->cLink, "---3-");

    sim->command("fault ind2 silent");
    const auto t0 = clock.monotonicMs();
    EXPECT_FALSE(plant->HP_COMM(2, frames::ReadWeight));
    EXPECT_GE(clock.monotonicMs() - t0, PlantLine::kReplySilenceMs);
    EXPECT_EQ(plant->cLink, "--23-");
    EXPECT_TRUE(plant->HP_COMM(1, frames::ReadWeight)); // the others still answer

    sim->command("fault ind2 none");
    EXPECT_TRUE(plant->HP_COMM(2, frames::ReadWeight));
    EXPECT_EQ(plant->cLink, "---3-");
}

TEST_F(EndToEnd, LateAnswerIsLostWhenThePortIsReopened) {
    start({"--fault", "ind1=slow:2300"});
    EXPECT_FALSE(plant->HP_COMM(1, frames::ReadWeight));
    plant->CLOSE();
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the answer comes now
    ASSERT_TRUE(plant->COPEN());
    EXPECT_EQ(line->read(), "");
    const auto log = sim->frames();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].substr(0, 8), "OUT ind1");
}
