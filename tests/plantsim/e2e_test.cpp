// The real port code against the simulator program over a pseudo-terminal.

#include "app.h"
#include "data/settings.h"
#include "files.h"
#include "mixing/iotest.h"
#include "mixing/plantframes.h"
#include "mixing/plantline.h"
#include "plantsim/plant.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "platform/qtserialline.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace bp;
namespace fs = std::filesystem;

namespace {

// One simulator process in its own directory, with fast flows so that a hopper
// fills in well under a second.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> extra = {}) {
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
    }
    bool ready() const { return pid_ > 0 && fs::is_symlink(dir_ / "COM1"); }
    std::string dir() const { return dir_.string(); }
    fs::path log() const { return dir_ / "frames.log"; }
    fs::path control() const { return dir_ / "control.txt"; }
    // Appends a control line and waits until the simulator has applied it.
    void command(const std::string& line) {
        const auto count = [&] {
            const auto f = frames();
            return std::count(f.begin(), f.end(), "CTL         " + line);
        };
        const auto before = count();
        std::ofstream(control(), std::ios::app) << line << "\n";
        for (int i = 0; i < 1000; ++i) {
            if (count() > before)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "simulator did not apply: " << line;
    }
    // Waits until a log line begins with `start`.
    void waitFor(const std::string& start) {
        for (int i = 0; i < 1000; ++i) {
            for (const auto& f : frames())
                if (f.starts_with(start))
                    return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "never logged: " << start;
    }
    // Log lines without their time stamps: "IN  ind1    <02><01>R!<0D><0A>".
    // The mass balance as the simulator logs it on "balance".
    plantsim::MassBalance balance() {
        command("balance");
        plantsim::MassBalance b;
        const auto f = frames();
        const auto it = std::find_if(f.rbegin(), f.rend(),
                                     [](const std::string& l) { return l.starts_with("BAL "); });
        if (it == f.rend() ||
            std::sscanf(it->c_str(),
                        "BAL fed=%lf air=%lf hoppers=%lf mixer=%lf bagged=%lf spilled=%lf "
                        "removed=%lf",
                        &b.fed, &b.inAir, &b.hoppers, &b.mixer, &b.bagged, &b.spilled,
                        &b.removed) != 7)
            ADD_FAILURE() << "no balance in the log";
        return b;
    }
    std::vector<std::string> frames() const {
        std::ifstream in(log());
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l.substr(24));
        return out;
    }

private:
    bp::test::ScratchDir scratch_;
    fs::path dir_ = scratch_.path();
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
        bp::test::coreApp();
        plant.reset();
        line.reset();
        sim.reset();
        sim = std::make_unique<SimProcess>(std::move(extra));
        ASSERT_TRUE(sim->ready());
        line = std::make_unique<QtSerialLine>(sim->dir());
        plant = std::make_unique<PlantLine>(settings, *line, clock, prompts);
        ASSERT_TRUE(plant->COPEN()) << (prompts.shown().empty() ? "" : prompts.shown()[0].text);
    }
    // On the simulator's manual clock: moves its physics on by `ms`.
    void advance(int ms) { sim->command("advance " + std::to_string(ms)); }
    // Line n's weight as read over the port; -1 when the exchange failed.
    double read(int n) {
        const bool ok = plant->HP_COMM(n, frames::ReadWeight, 0, 0, 0, 0, false);
        EXPECT_TRUE(ok) << "line " << n;
        return ok ? plant->cMActual[static_cast<std::size_t>(n - 1)] : -1;
    }
    bool cutOffs(int n, double final, double fast, double big) {
        return plant->HP_COMM(n, frames::SetCutOffs, final, fast, big, 0, false);
    }
    // Release and open the discharge of line n.
    void discharge(int n) {
        ASSERT_TRUE(plant->HP_COMM(n, frames::Release, 0, 0, 0, 0, false));
        ASSERT_TRUE(plant->HP_COMM(n, frames::OpenDischarge, 0, 0, 0, 0, false));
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
    // The bag comes 200 ms after the mix output went off.
    for (int i = 0; i < 100 && plant->IOCONTROL("R", 0, 0, true) && !plant->input(5); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    sim->waitFor("OUT ind1"); // the answer comes now, to a closed port
    ASSERT_TRUE(plant->COPEN());
    EXPECT_EQ(line->read(), "");
    const auto log = sim->frames();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].substr(0, 8), "OUT ind1");
}

TEST_F(EndToEnd, LateAnswersAcrossDevicesNeverGiveAWrongWeight) {
    start();
    // Lines 1 to 3 hold different weights; the bag input is on.
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(
            plant->HP_COMM(n, frames::SetCutOffs, 10 * n, 10 * n - 3, 10 * n - 6, 0, false));
    std::array<double, 3> held{};
    for (int n = 1; n <= 3; ++n)
        held[static_cast<std::size_t>(n - 1)] = settledWeight(n);
    ASSERT_NE(held[0], held[1]);
    sim->command("input 3 1");

    // One exchange with device d (0: the I/O controller); a success must carry
    // that device's own data.
    const auto exchange = [&](int d) {
        if (d == 0) {
            plant->pInput = "11111111";
            const bool ok = plant->IOCONTROL("R");
            if (ok) {
                EXPECT_EQ(plant->pInput, "00001000");
            }
            return ok;
        }
        plant->cMActual[static_cast<std::size_t>(d - 1)] = -1;
        const bool ok = plant->HP_COMM(d, frames::ReadWeight, 0, 0, 0, 0, false);
        if (ok) {
            EXPECT_EQ(plant->cMActual[static_cast<std::size_t>(d - 1)],
                      held[static_cast<std::size_t>(d - 1)])
                << "line " << d;
        }
        return ok;
    };
    struct Case {
        const char* what;
        const char* fault; // on the device asked first
        int late, other;   // device asked first, device asked next
    };
    const Case cases[] = {
        // The two seen at the plant: line 2 answering 2.3 s late, then line 3...
        {"indicator after indicator", "fault ind2 late:2300/every:2", 2, 3},
        // ...and the controller 1.3 s late, then an indicator.
        {"indicator after I/O controller", "fault io late:1300/every:2", 0, 1},
        {"I/O controller after indicator", "fault ind1 late:2300/every:2", 1, 0},
        {"I/O controller after its own 1 s rule", "fault io late:1300/every:2", 0, 0},
    };
    for (const auto& c : cases) {
        sim->command(c.fault);
        EXPECT_TRUE(exchange(c.late)) << c.what; // every second frame is late
        EXPECT_FALSE(exchange(c.late)) << c.what;
        // Ask the other device at once, then on every tick of a mixing run
        // until it answers; the late answer lands in between, and no success
        // may carry it.
        bool ok = exchange(c.other);
        for (int i = 0; i < 10 && !ok; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ok = exchange(c.other);
        }
        EXPECT_TRUE(ok) << c.what;
        const std::string fault = c.fault;
        sim->command(fault.substr(0, fault.find(' ', 6)) + " none");
    }
}

TEST_F(EndToEnd, AnEndlessSenderIsCutAndTheLineRecovers) {
    start({"--fault", "ind2=babble:8000/on:R"});
    const auto t0 = clock.monotonicMs();
    EXPECT_FALSE(plant->HP_COMM(2, frames::ReadWeight));
    const auto took = clock.monotonicMs() - t0;
    // Cut 2 s after the 2 s silence rule, while the indicator still sends.
    EXPECT_GE(took, PlantLine::kReplySilenceMs + PlantLine::kAnswerOverrunMs);
    EXPECT_LT(took, 8000);
    sim->command("fault ind2 none");
    bool ok = false;
    for (int i = 0; i < 10 && !ok; ++i)
        ok = plant->HP_COMM(2, frames::ReadWeight);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plant->cMActual[1], 0);
}

TEST(PlantsimTool, AnExistingComIsNeverReplaced) {
    const bp::test::ScratchDir scratch;
    const fs::path dir = scratch.path();
    std::ofstream(dir / "COM1") << "a real adapter's link\n";
    fs::create_symlink("/dev/null", dir / "COM2");
    const auto run = [&](const char* port) {
        const std::string err = (dir / "stderr.txt").string();
        std::vector<std::string> args{PLANTSIM_EXE, "--dir", dir.string(), "--port", port};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        std::ifstream in(err);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                              std::string(std::istreambuf_iterator<char>(in), {}));
    };
    for (const char* port : {"1", "2"}) {
        const auto [code, message] = run(port);
        EXPECT_EQ(code, 1) << port;
        EXPECT_NE(message.find("COM" + std::string(port) + " already exists"), std::string::npos)
            << message;
        EXPECT_NE(message.find("--port"), std::string::npos) << message;
    }
    std::ifstream kept(dir / "COM1");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "a real adapter's link\n");
    EXPECT_EQ(fs::read_symlink(dir / "COM2"), "/dev/null");
}

TEST_F(EndToEnd, ControlCommandsRunOnce) {
    start({"--set", "bag.trigger=manual"});
    sim->command("input 3 1");
    ASSERT_TRUE(plant->IOCONTROL("R"));
    EXPECT_TRUE(plant->input(5));
    // The bag is taken; a setting added to the file does not bring it back.
    ASSERT_TRUE(plant->IOCONTROL("W", 3, 1));
    ASSERT_TRUE(plant->IOCONTROL("W", 3, 0));
    sim->command("set ind1.noise 0");
    ASSERT_TRUE(plant->IOCONTROL("R"));
    EXPECT_FALSE(plant->input(5));
}

TEST_F(EndToEnd, FaultsAndPhysicsOverThePort) {
    start({"--set", "ind2.residue=0.8", "--set", "ind3.bin=12", "--set", "ind3.low=2"});
    ASSERT_TRUE(plant->HP_COMM(1, frames::SetCutOffs, 20, 15, 10, 0, false));
    const double truth = settledWeight(1);
    ASSERT_NEAR(truth, 20.5, 0.11);

    // A wrong digit passes the frame rules: the weight differs in one digit.
    sim->command("fault ind1 digit/on:R");
    ASSERT_TRUE(plant->HP_COMM(1, frames::ReadWeight));
    const auto digits = [](double kg) { return std::to_string(std::llround(kg * 10) + 10000000); };
    const std::string got = digits(plant->cMActual[0]), want = digits(truth);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(std::inner_product(got.begin(), got.end(), want.begin(), 0, std::plus<>(),
                                 std::not_equal_to<>()),
              1)
        << got << " " << want;

    // Line 2's address in line 1's answer: refused.
    sim->command("fault ind1 address:2");
    EXPECT_FALSE(plant->HP_COMM(1, frames::ReadWeight));

    // A reset drops the tare: the gross weight shows again.
    sim->command("fault ind1 none");
    ASSERT_TRUE(plant->HP_COMM(1, frames::Zero));
    EXPECT_EQ(plant->cMActual[0], 0);
    sim->command("reset 1");
    ASSERT_TRUE(plant->HP_COMM(1, frames::ReadWeight));
    EXPECT_EQ(plant->cMActual[0], truth);

    // Line 2 keeps 0.8 kg in its hopper after a discharge.
    ASSERT_TRUE(plant->HP_COMM(2, frames::SetCutOffs, 20, 15, 10, 0, false));
    EXPECT_NEAR(settledWeight(2), 20.5, 0.11);
    ASSERT_TRUE(plant->HP_COMM(2, frames::Release, 0, 0, 0, 0, false));
    ASSERT_TRUE(plant->HP_COMM(2, frames::OpenDischarge, 0, 0, 0, 0, false));
    EXPECT_NEAR(settledWeight(2), 0.8, 0.05);

    // Line 3's bin holds 12 kg: it stops short of the cut-off until filled.
    ASSERT_TRUE(plant->HP_COMM(3, frames::SetCutOffs, 20, 15, 10, 0, false));
    EXPECT_NEAR(settledWeight(3), 12, 0.05);
    sim->command("fill 3 20");
    EXPECT_NEAR(settledWeight(3), 20.5, 0.11);
}

// The same over the port, with the simulator's physics on a clock the test
// moves ("--clock manual"): the line still answers in real time.
struct SimClock : EndToEnd {
    void startManual(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--clock", "manual"});
        start(std::move(extra));
    }
};

TEST_F(SimClock, NothingMovesUntilTheTestAdvancesTheClock) {
    startManual();
    ASSERT_TRUE(cutOffs(1, 20, 15, 10));
    // However long the line runs, the hopper stays empty until told.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(1), 0);
    advance(1000);
    EXPECT_NEAR(read(1), 20.5, 0.11);
}

TEST_F(SimClock, BatchesVaryAndRepeatWithTheSeed) {
    // Four batches on line 1, read part-way and at the end of each.
    const auto run = [&](const char* vary, const char* seed) {
        startManual(
            {"--set", std::string("ind1.vary=") + vary, "--set", std::string("seed=") + seed});
        std::vector<double> trace;
        for (int batch = 0; batch < 4; ++batch) {
            EXPECT_TRUE(cutOffs(1, 20, 15, 10));
            for (int ms : {80, 150, 1000}) {
                advance(ms);
                trace.push_back(read(1));
            }
            discharge(1);
            advance(500);
            EXPECT_EQ(read(1), 0);
        }
        return trace;
    };
    const auto finals = [](const std::vector<double>& t) {
        std::set<double> out;
        for (std::size_t k = 2; k < t.size(); k += 3)
            out.insert(t[k]);
        return out;
    };
    const auto steady = run("0", "5");
    EXPECT_EQ(finals(steady), std::set<double>{20.5});
    const auto first = run("0.3", "5");
    EXPECT_GT(finals(first).size(), 1u); // the in-flight amount varies from batch to batch
    EXPECT_NE(first, steady);
    EXPECT_EQ(run("0.3", "5"), first);
    EXPECT_NE(run("0.3", "6"), first);
}

TEST_F(SimClock, FallTimeDelaysTheWeightAndSetsTheInFlight) {
    struct Case {
        int line;
        const char* fall; // "": inflight/fine, 0.5 kg / 10 kg/s = 50 ms
        int fallMs;
        double final; // 20 plus the fine flow in the air at the cut-off
    };
    const Case cases[] = {{1, "", 50, 20.5}, {2, "400", 400, 24}};
    startManual({"--set", "ind2.fall=400"});
    for (const auto& c : cases) {
        ASSERT_TRUE(cutOffs(c.line, 20, 0, 0)); // fine flow only
        advance(c.fallMs - 10);
        EXPECT_EQ(read(c.line), 0) << c.fall;
        advance(60);
        EXPECT_NEAR(read(c.line), 0.5, 0.05) << c.fall;
        advance(3000);
        EXPECT_NEAR(read(c.line), c.final, 0.11) << c.fall;
    }
}

TEST_F(SimClock, ABinRunsLowThenEmptyAndFeedsAgainWhenFilled) {
    // 25 kg in the bin, less flow below 10 kg; the cut-offs ask for 40.
    startManual({"--set", "ind1.bin=25", "--set", "ind1.low=10"});
    ASSERT_TRUE(cutOffs(1, 40, 35, 30));
    std::vector<double> w;
    for (int i = 0; i < 8; ++i) {
        advance(100);
        w.push_back(read(1));
    }
    EXPECT_NEAR(w[1] - w[0], 10, 0.11); // full coarse flow
    bool slowed = false;
    for (std::size_t k = 1; k < w.size(); ++k) {
        EXPECT_LE(w[k] - w[k - 1], 10.05);
        slowed |= w[k] - w[k - 1] > 0.2 && w[k] - w[k - 1] < 8;
    }
    EXPECT_TRUE(slowed) << "the flow never fell off";
    EXPECT_NEAR(w[7], 25, 0.05); // the bin is empty
    EXPECT_EQ(w[7], w[6]);
    sim->command("fill 1 100");
    advance(2000);
    EXPECT_NEAR(read(1), 40.5, 0.11);
}

TEST_F(SimClock, DriftAndTheZeroRange) {
    // Both zeros creep 6 kg a minute; line 2 may zero out only 2 kg from its
    // power-on zero.
    startManual({"--set", "ind*.drift=6", "--set", "ind2.zerorange=2"});
    struct Case {
        int line;
        double afterSecondZero;
    };
    const Case cases[] = {{1, 0}, {2, 2}};
    advance(10000);
    for (const auto& c : cases) {
        EXPECT_NEAR(read(c.line), 1, 0.05) << c.line;
        ASSERT_TRUE(plant->HP_COMM(c.line, frames::Zero));
        EXPECT_EQ(read(c.line), 0) << c.line;
    }
    advance(20000);
    for (const auto& c : cases) {
        EXPECT_NEAR(read(c.line), 2, 0.05) << c.line;
        // 3 kg from the power-on zero: out of line 2's range.
        ASSERT_TRUE(plant->HP_COMM(c.line, frames::Zero));
        EXPECT_NEAR(read(c.line), c.afterSecondZero, 0.05) << c.line;
    }
}

TEST_F(SimClock, TheWeightBouncesWhileItSettles) {
    startManual({"--set", "ind1.bounce=2", "--set", "ind*.settle=2000"});
    struct Case {
        int line;
        bool swings;
    };
    const Case cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases)
        ASSERT_TRUE(cutOffs(c.line, 20, 15, 10));
    advance(1000); // the last material landed about 0.4 s ago
    std::array<std::vector<double>, 2> settling;
    for (int i = 0; i < 8; ++i) {
        for (const auto& c : cases)
            settling[static_cast<std::size_t>(c.line - 1)].push_back(read(c.line));
        advance(40);
    }
    advance(3000);
    for (const auto& c : cases) {
        const auto& s = settling[static_cast<std::size_t>(c.line - 1)];
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        EXPECT_EQ(*hi - *lo > 0.3, c.swings) << c.line << ": " << *lo << ".." << *hi;
        // Settled: the reading stands still at the true weight.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(read(c.line), 20.5, 0.05) << c.line;
            advance(40);
        }
    }
}

TEST_F(SimClock, MixerDischargeAndTheMassBalanceWithAndWithoutABag) {
    for (const bool bag : {true, false}) {
        SCOPED_TRACE(bag ? "bag" : "no bag");
        // Line 2 keeps 0.8 kg in its hopper; the mixer lets out 50 kg/s.
        startManual({"--set", "ind2.residue=0.8", "--set", "mixer.discharge=50", "--set",
                     "bag.trigger=manual"});
        ASSERT_TRUE(cutOffs(2, 20, 15, 10));
        advance(1000);
        ASSERT_NEAR(read(2), 20.5, 0.11);
        discharge(2);
        advance(500);
        EXPECT_NEAR(read(2), 0.8, 0.05);
        auto b = sim->balance();
        EXPECT_NEAR(b.hoppers, 0.8, 0.001);
        EXPECT_NEAR(b.mixer + b.hoppers, b.fed, 0.001);
        const double fed = b.fed;
        ASSERT_NEAR(fed, 20.5, 0.11);

        if (bag)
            sim->command("input 3 1");
        ASSERT_TRUE(plant->IOCONTROL("W", 3, 1));
        advance(200); // 10 kg out
        b = sim->balance();
        EXPECT_NEAR(b.mixer, fed - 0.8 - 10, 0.01);
        EXPECT_NEAR(bag ? b.bagged : b.spilled, 10, 0.01);
        EXPECT_EQ(bag ? b.spilled : b.bagged, 0);
        advance(1000);
        ASSERT_TRUE(plant->IOCONTROL("W", 3, 0));
        b = sim->balance();
        EXPECT_EQ(b.mixer, 0);
        EXPECT_NEAR(bag ? b.bagged : b.spilled, fed - 0.8, 0.001);
        EXPECT_EQ(b.fed, fed);
        EXPECT_NEAR(b.fed, b.inAir + b.hoppers + b.mixer + b.bagged + b.spilled + b.removed, 0.002);
    }
}

TEST_F(SimClock, FaultsThatComeAndGoOrHitOneKindOfFrame) {
    startManual();
    ASSERT_TRUE(cutOffs(1, 20, 15, 10));
    advance(1000);
    ASSERT_NEAR(read(1), 20.5, 0.11);
    // One exchange with line 1 by its command letter; true when it succeeded.
    const auto exchange = [&](char letter) {
        switch (letter) {
        case 'G':
            return cutOffs(1, 20, 15, 10);
        case 'F':
            return plant->HP_COMM(1, frames::Release, 0, 0, 0, 0, false);
        case 'O':
            return plant->HP_COMM(1, frames::OpenDischarge, 0, 0, 0, 0, false);
        case 'Z':
            return plant->HP_COMM(1, frames::Zero);
        default:
            return plant->HP_COMM(1, frames::ReadWeight);
        }
    };
    struct Case {
        const char* fault;
        const char* letters; // the exchanges, in order...
        const char* ok;      // ...and which of them succeed
        double weight;       // line 1's weight after 500 ms more
    };
    const Case cases[] = {
        // Answered, not carried out: the discharge stays shut.
        {"ignore/on:O", "FOR", "111", 20.5},
        // Every third frame, whatever its kind.
        {"short/every:3", "RRRRRGR", "1101101", 20.5},
        // Read frames only: cut-offs and zero still go through.
        {"short/on:R", "RGRZR", "01010", 0},
    };
    for (const auto& c : cases) {
        sim->command(std::string("fault ind1 ") + c.fault);
        std::string ok;
        for (const char* l = c.letters; *l; ++l)
            ok += exchange(*l) ? '1' : '0';
        EXPECT_EQ(ok, c.ok) << c.fault;
        sim->command("fault ind1 none");
        advance(500);
        ASSERT_TRUE(plant->HP_COMM(1, frames::ReadWeight));
        EXPECT_NEAR(plant->cMActual[0], c.weight, 0.11) << c.fault;
    }
    // Carried out once the fault is gone.
    discharge(1);
    advance(500);
    auto b = sim->balance();
    EXPECT_EQ(b.hoppers, 0);
    EXPECT_NEAR(b.mixer, 20.5, 0.11);

    // The controller answers but does not switch the mixer's discharge on.
    sim->command("fault io ignore/on:W");
    EXPECT_TRUE(plant->IOCONTROL("W", 3, 1));
    advance(500);
    EXPECT_EQ(sim->balance().mixer, b.mixer);
    sim->command("fault io none");
    EXPECT_TRUE(plant->IOCONTROL("W", 3, 1));
    advance(500);
    b = sim->balance();
    EXPECT_EQ(b.mixer, 0);
    EXPECT_NEAR(b.spilled, 20.5, 0.11);
}

TEST_F(SimClock, AFaultByChanceRepeatsWithTheSeed) {
    const auto run = [&](const char* seed) {
        startManual({"--fault", "ind1=short/p:0.5", "--set", std::string("seed=") + seed});
        std::string ok;
        for (int i = 0; i < 16; ++i)
            ok += plant->HP_COMM(1, frames::ReadWeight) ? '1' : '0';
        return ok;
    };
    const std::string first = run("3");
    EXPECT_NE(first.find('0'), std::string::npos) << first;
    EXPECT_NE(first.find('1'), std::string::npos) << first;
    EXPECT_EQ(run("3"), first);
    EXPECT_NE(run("4"), first);
}
