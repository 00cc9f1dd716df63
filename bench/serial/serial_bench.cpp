// serial_bench: read-weight exchanges with one simulated indicator over a
// pseudo-terminal, through the program's own port code, at 9600 and 115200
// baud. The simulator paces its answers to the line setting the program
// applied (10 bits a character), and counts the request's own time on the
// wire before it answers, so the figures compare with a real line.
// The exchanges run in alternating rounds with and without the discard of the
// port's input before each command, so that both see the same machine load.
// Prints "name value unit".

#include "data/settings.h"
#include "mixing/plantframes.h"
#include "mixing/plantline.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/qtserialline.h"

#include <QCoreApplication>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The port with its discard switched on or off.
class SwitchableDiscard final : public bp::SerialLine {
public:
    explicit SwitchableDiscard(bp::SerialLine& inner) : inner_(inner) {}
    bool discard = true;

    bool open(std::string_view portName) override { return inner_.open(portName); }
    bool configure(const bp::LineSettings& s) override { return inner_.configure(s); }
    bool write(std::string_view bytes) override { return inner_.write(bytes); }
    std::string read(std::size_t maxBytes) override { return inner_.read(maxBytes); }
    void discardInput() override {
        if (discard)
            inner_.discardInput();
    }
    void waitForData(int ms) override { inner_.waitForData(ms); }
    bool hasError() const override { return inner_.hasError(); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }

private:
    bp::SerialLine& inner_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;

    char tmpl[] = "/tmp/serial-bench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const int turnaroundMs = 2; // the indicator's thinking time before it answers
    std::vector<std::string> args{PLANTSIM_EXE, "--dir", dir.string(), "--set",
                                  "turnaround=" + std::to_string(turnaroundMs)};
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, cargs[0], nullptr, nullptr, cargs.data(), environ) != 0) {
        std::fprintf(stderr, "serial_bench: cannot start %s\n", PLANTSIM_EXE);
        return 1;
    }
    for (int i = 0; i < 500 && !fs::is_symlink(dir / "COM1"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    bp::Settings settings;
    bp::SystemClock clock;
    bp::ScriptedPrompts prompts;
    bp::QtSerialLine port(dir.string());
    SwitchableDiscard line(port);
    bp::PlantLine plant(settings, line, clock, prompts);

    const std::size_t request = 6, answer = 26, bitsPerChar = 10;
    int status = 0;
    for (int baud : {9600, 115200}) {
        settings.CCPORT = "1:" + std::to_string(baud) + ",N,8,1";
        if (!plant.COPEN()) {
            std::fprintf(stderr, "serial_bench: cannot open the simulated port\n");
            status = 1;
            break;
        }
        plant.HP_COMM(1, bp::frames::ReadWeight, 0, 0, 0, 0, false); // settle the pace
        // [0]: without the discard, [1]: with it.
        std::array<int, 2> done{}, failed{};
        std::array<double, 2> spent{};
        const double round = 0.25;
        for (int r = 0; spent[0] + spent[1] < 2 * seconds; ++r) {
            const int mode = r % 2;
            line.discard = mode == 1;
            const auto t0 = std::chrono::steady_clock::now();
            double elapsed = 0;
            while (elapsed < round) {
                if (plant.HP_COMM(1, bp::frames::ReadWeight, 0, 0, 0, 0, false))
                    ++done[mode];
                else
                    ++failed[mode];
                elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            spent[mode] += elapsed;
        }
        // The discard alone, on an empty queue.
        const int calls = 10000;
        const auto d0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            port.discardInput();
        const double discardUs =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - d0)
                .count() /
            calls;
        plant.CLOSE();
        const double without = done[0] / spent[0], rate = done[1] / spent[1];
        const double limit = baud / double(bitsPerChar) / double(request + answer);
        std::printf("serial_exchanges_per_s_%d %.1f exchanges/s\n", baud, rate);
        std::printf("serial_exchanges_per_s_without_discard_%d %.1f exchanges/s\n", baud, without);
        std::printf("serial_discard_change_%d %+.1f %%\n", baud,
                    100.0 * (rate - without) / without);
        std::printf("serial_discard_cost_%d %.2f us\n", baud, discardUs);
        const double deviceLimit = 1000.0 / (1000.0 / limit + turnaroundMs);
        std::printf("serial_line_limit_%d %.1f exchanges/s\n", baud, limit);
        std::printf("serial_line_limit_with_turnaround_%d %.1f exchanges/s\n", baud, deviceLimit);
        std::printf("serial_line_use_%d %.1f %%\n", baud, 100.0 * rate / limit);
        std::printf("serial_ms_per_exchange_%d %.2f ms\n", baud, 1000.0 / rate);
        std::printf("serial_failed_exchanges_%d %d count\n", baud, failed[0] + failed[1]);
    }
    std::printf("serial_bytes_per_exchange %zu bytes\n", request + answer);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
