// plantsim: the plant's devices on a pseudo-terminal, linked as COMn in a
// directory, for the demonstration and the end-to-end tests.

#include "plant.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Simulates the plant's serial devices on a pseudo-terminal. main parses the options into a
// Config, opens the pseudo-terminal, links its terminal side as DIR/COMn, and then loops until
// SIGINT or SIGTERM sets stopRequested. Each pass does four things: it re-reads the control file
// when its stamp or size changes; it copies the line speed and character framing the client set on
// the terminal into the plant's config; it passes received bytes to Plant::receive; and it writes
// whatever Plant::transmit says is due. Logger turns the plant's frames and applied control lines
// into timestamped log lines, and on exit only the link this process made is removed.
volatile sig_atomic_t stopRequested = 0;
// Only sets the flag. The main loop checks it at the top of each pass, so a stop takes effect
// after at most one wait of 5 ms plus the pass's own work.
void onSignal(int) {
    stopRequested = 1;
}

// Microseconds on the steady clock, the timebase for every Micros the plant sees. Changes to the
// wall clock cannot move frame times or the scheduled send times.
plantsim::Micros monoMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Maps a termios speed code to bits per second. It returns 0 for any code not in the table, such
// as B0, and the main loop then leaves the configured baud as it is.
int baudOf(speed_t s) {
    static const std::pair<speed_t, int> table[] = {
        {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& [code, baud] : table)
        if (code == s)
            return baud;
    return 0;
}

// Prints to stderr only; the caller chooses the exit code (0 for --help, 2 for bad arguments).
void usage() {
    std::fputs("usage: plantsim [--dir DIR] [--port N] [--log FILE] [--control FILE]\n"
               "                [--clock real|manual] [--set KEY=VALUE]...\n"
               "                [--fault DEVICE=FAULT[,FAULT...]]...\n"
               "Opens a pseudo-terminal, links it as DIR/COMn and answers as the plant. An\n"
               "existing DIR/COMn is never replaced: give another N.\n"
               "--clock manual: feeding, falling, settling, drift, discharges and the bag's\n"
               "     delay move only by \"advance MS\" in the control file; the line still\n"
               "     answers in real time (late answers included).\n"
               "DEVICE: ind1..ind4, io. FAULT: KIND[/p:CHANCE][/every:N][/on:LETTER], KIND one of\n"
               "     none, silent, slow:MS (late:MS), short, garbled, ignore, digit, address:N,\n"
               "     babble:MS, reset (digit and reset: indicators only); LETTER a command\n"
               "     letter (R G F O Z, W).\n"
               "KEY: indN.FIELD (N 1-4 or *), FIELD one of address, coarse, medium, fine\n"
               "     (kg/s), inflight (kg), fall (ms), vary (fraction), noise (kg), discharge\n"
               "     (kg/s), residue (kg), bin (kg), low (kg), drift (kg/min), bounce (kg),\n"
               "     settle (ms), zerorange (kg);\n"
               "     io.address, barcode.address, remote.address, counts, model, bag.delay,\n"
               "     bag.trigger (mixend|discharge|manual), mixer.discharge (kg/s), baud\n"
               "     (fixed pace; default: follow the line), turnaround, gap, history, seed.\n"
               "The control file holds lines such as \"set ind1.fine 2\", \"fault ind2 silent\"\n"
               "(settings, applied again whenever the file changes) and \"input 3 1\",\n"
               "\"zero N\", \"empty N\", \"reset N\", \"fill N [KG]\", \"advance MS\",\n"
               "\"balance\" (commands, run once when their line is new; \"balance\" logs a BAL\n"
               "line: kg fed, in the air, in the hoppers, mixer, bagged, spilled, removed).\n",
               stderr);
}

// Callable handed to Plant::setLogger. It converts the plant's monotonic times to wall-clock times
// using a pair of start stamps that main takes back to back.
struct Logger {
    std::FILE* file = nullptr;
    plantsim::Micros monoStart = 0;
    std::int64_t wallStartMicros = 0;

    void operator()(const plantsim::Frame& f) const {
        write(f.at, f.in ? "IN " : "OUT", f.device, plantsim::printable(f.bytes));
    }
    // A control line as applied, so that a test can tell it has taken effect.
    void note(plantsim::Micros at, const std::string& line) const { write(at, "CTL", "", line); }

    void write(plantsim::Micros at, const char* kind, const std::string& device,
               const std::string& text) const {
        if (!file)
            return;
        // Worked example: with monoStart 1,000,000 and a frame at 1,250,000, the printed time is
        // wallStartMicros plus 250,000 µs, and its milliseconds are (wall / 1000) % 1000.
        const std::int64_t wall = wallStartMicros + (at - monoStart);
        const std::time_t secs = static_cast<std::time_t>(wall / 1000000);
        std::tm tm{};
        localtime_r(&secs, &tm);
        std::fprintf(file, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s %-7s %s\n", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     static_cast<int>((wall / 1000) % 1000), kind, device.c_str(), text.c_str());
        // Flushed on every line so that a test reading the log sees each entry at once.
        std::fflush(file);
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string dir = ".", logPath, controlPath;
    int port = 1;
    plantsim::Config config;
    // followBaud stays true until --set baud fixes the pace; after that the terminal's speed is no
    // longer copied into the config.
    bool followBaud = true, manualClock = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last on the command line falls through to the
        // usage branch.
        const bool hasValue = i + 1 < argc;
        std::string err;
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--dir" && hasValue) {
            dir = argv[++i];
        } else if (a == "--port" && hasValue) {
            // atoi gives 0 for text that is not a number, and the port < 1 check below rejects it.
            port = std::atoi(argv[++i]);
        } else if (a == "--log" && hasValue) {
            logPath = argv[++i];
        } else if (a == "--control" && hasValue) {
            controlPath = argv[++i];
        } else if (a == "--clock" && hasValue &&
                   (argv[i + 1] == std::string("real") || argv[i + 1] == std::string("manual"))) {
            manualClock = argv[++i] == std::string("manual");
        } else if ((a == "--set" || a == "--fault") && hasValue) {
            const std::string kv = argv[++i];
            const auto eq = kv.find('=');
            // --fault DEVICE=LIST becomes the key "fault.DEVICE", so both options go through
            // Config::set; for example, --fault ind2=silent calls set("fault.ind2", "silent").
            const std::string key = (a == "--fault" ? "fault." : "") + kv.substr(0, eq);
            // Without an '=' the error text is empty, so the message shows the argument as given.
            if (eq == std::string::npos || !config.set(key, kv.substr(eq + 1), &err)) {
                std::fprintf(stderr, "plantsim: %s\n", err.empty() ? kv.c_str() : err.c_str());
                return 2;
            }
            if (key == "baud")
                followBaud = false;
        } else {
            usage();
            return 2;
        }
    }
    if (port < 1) {
        usage();
        return 2;
    }

    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("plantsim: pseudo-terminal");
        return 1;
    }
    const std::string slavePath = ptsname(master);
    // Our own handle on the terminal side keeps the line up between the
    // program's opens, and shows the line setting the program applied.
    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("plantsim: open terminal side");
        return 1;
    }
    // Raw mode at 9600 baud is the line's starting setting; the follow-baud step later reads back
    // whatever the client sets instead.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    tcsetattr(slave, TCSANOW, &tio);
    // A non-blocking master lets the read in the loop return at once when nothing has arrived; the
    // waiting happens in ppoll.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    // A COMn that is already there may be a real adapter's link or another
    // simulator's: it is never replaced.
    const std::string link = dir + "/COM" + std::to_string(port);
    // symlink fails with EEXIST rather than overwrite an existing entry.
    if (symlink(slavePath.c_str(), link.c_str()) != 0) {
        if (errno == EEXIST)
            std::fprintf(stderr,
                         "plantsim: %s already exists and is left alone; give another port "
                         "number with --port N\n",
                         link.c_str());
        else
            std::perror("plantsim: link");
        return 1;
    }

    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    // A write to a closed reader then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    plantsim::Plant plant(config);
    plant.setManualClock(manualClock);
    Logger logger;
    if (!logPath.empty()) {
        logger.file = std::fopen(logPath.c_str(), "a");
        if (!logger.file) {
            std::perror("plantsim: log");
            return 1;
        }
    }
    // Both start stamps are taken together so that Logger's conversion between the two clocks is
    // consistent.
    logger.monoStart = monoMicros();
    logger.wallStartMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    plant.setLogger(logger);

    // Tells a calling script which link maps to which terminal; stdout is flushed because it may
    // be a pipe.
    std::printf("plantsim: %s -> %s\n", link.c_str(), slavePath.c_str());
    std::fflush(stdout);

    // The control file counts as changed when its time stamp or its size does:
    // two appends within one tick of the file system's clock differ in size.
    timespec controlStamp{};
    // The size starts at -1 so the first successful stat always counts as a change, even for an
    // empty file.
    off_t controlSize = -1;
    plantsim::ControlFile controlFile;
    // Starts at 0 so the control file is checked on the first pass, and then at most every 100 ms.
    plantsim::Micros nextControlCheck = 0;
    char buf[4096];
    while (!stopRequested) {
        const plantsim::Micros now = monoMicros();
        if (!controlPath.empty() && now >= nextControlCheck) {
            nextControlCheck = now + 100000;
            struct stat st {};
            // When stat fails, for example because the file does not exist yet, nothing is applied
            // and the check repeats 100 ms later.
            if (stat(controlPath.c_str(), &st) == 0 &&
                (st.st_mtim.tv_sec != controlStamp.tv_sec ||
                 st.st_mtim.tv_nsec != controlStamp.tv_nsec || st.st_size != controlSize)) {
                controlStamp = st.st_mtim;
                controlSize = st.st_size;
                // The whole file is read each time; ControlFile::apply decides which lines run
                // again.
                std::ifstream in(controlPath);
                const std::string text{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
                controlFile.apply(plant, text,
                                  [&](const std::string& line, const std::string& err) {
                                      // The balance goes first: once its CTL line
                                      // is logged, a reader finds it.
                                      if (err.empty() && line == "balance")
                                          logger.write(now, "BAL", "", plant.balanceLine());
                                      // Failed lines go to stderr only, so the log holds only the
                                      // lines that took effect.
                                      if (err.empty())
                                          logger.note(now, line);
                                      else
                                          std::fprintf(stderr, "plantsim: %s\n", err.c_str());
                                  });
            }
        }
        // Read on every pass so that a speed or framing change by the client program changes the
        // plant's pacing straight away.
        if (followBaud && tcgetattr(slave, &tio) == 0) {
            if (const int b = baudOf(cfgetospeed(&tio)))
                plant.config().baud = b;
            const int data = (tio.c_cflag & CSIZE) == CS5   ? 5
                             : (tio.c_cflag & CSIZE) == CS6 ? 6
                             : (tio.c_cflag & CSIZE) == CS7 ? 7
                                                            : 8;
            // Start bit + data bits + parity + stop bits: 8N1 gives 1 + 8 + 0 + 1 = 10 and 7E2
            // gives 1 + 7 + 1 + 2 = 11.
            plant.config().bitsPerChar =
                1 + data + ((tio.c_cflag & PARENB) ? 1 : 0) + ((tio.c_cflag & CSTOPB) ? 2 : 1);
        }

        // With nothing waiting, read returns -1 (EAGAIN) and receive is skipped, but transmit
        // below still advances the plant.
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            plant.receive(std::string_view(buf, static_cast<std::size_t>(n)), monoMicros());
        // transmit advances the plant to the present moment and returns the queued bytes whose
        // time has come.
        const std::string out = plant.transmit(monoMicros());
        // Retries on EAGAIN and EINTR. Any other error drops the rest of this batch, because
        // transmit has already removed those bytes from the plant's queue.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t w = write(master, out.data() + done, out.size() - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else if (errno != EAGAIN && errno != EINTR)
                break;
        }

        // Sleep until the next byte is due, data comes in, or a short tick passes
        // (the physics and the control file move on in between).
        plantsim::Micros wait = 5000;
        // nextEvent returns -1 when nothing is scheduled. Otherwise the wait is clamped to 0–5000
        // µs: an event 1,200 µs away gives a 1,200 µs wait, and an overdue one gives 0.
        const plantsim::Micros next = plant.nextEvent();
        if (next >= 0)
            wait = std::clamp<plantsim::Micros>(next - monoMicros(), 0, wait);
        pollfd pfd{master, POLLIN, 0};
        // The wait is at most 5000 µs, so at most 5,000,000 ns, well inside the valid range of
        // tv_nsec.
        const timespec ts{0, static_cast<long>(wait * 1000)};
        // Returns early when bytes arrive on the master, so a request is parsed without waiting
        // for the timeout.
        ppoll(&pfd, 1, &ts, nullptr);
    }
    // Only our own link goes.
    char target[4096];
    // readlink does not NUL-terminate, so only len bytes are compared. A link that now points
    // somewhere else is kept.
    const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<std::size_t>(len)) == slavePath)
        unlink(link.c_str());
    if (logger.file)
        std::fclose(logger.file);
    close(slave);
    close(master);
    return 0;
}
