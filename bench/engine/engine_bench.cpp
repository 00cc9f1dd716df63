// Timings of the table engine on a table shaped like BATCHING (1,000,000 rows
// by default: 5,000 order lines of 200 batches). Prints "name value unit".
//   engine_bench [ROWS] [DIR]
#include "xbase/workspace.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace xbase;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// CPU time of the whole process, summing all its threads, from CLOCK_PROCESS_CPUTIME_ID.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void print(const char* name, double value, const char* unit) {
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Wall time of a phase, and the CPU time this process spent in it (on a
// shared machine the second shows the engine's own cost).
struct Phase {
    // Both start points are taken at construction, so assigning Phase() restarts the phase. report
    // prints name and name_cpu, each multiplied by scale.
    Clock::time_point wall = Clock::now();
    double cpu = cpuSeconds();
    void report(const std::string& name, double scale = 1, const char* unit = "s") const {
        print(name.c_str(), secondsSince(wall) * scale, unit);
        print((name + "_cpu").c_str(), (cpuSeconds() - cpu) * scale, unit);
    }
};

// The put calls below depend on this order: 0 INDENT, 1 INDENT2, 2 ITEM, 3 DOC_DATE, 4 DATE, 5
// TIME, 6 STAFF, 7 STAT, 8–11 TARGET1–4, 12–15 ACTUAL1–4, 16 LINK.
std::vector<FieldDef> batchingFields() {
    std::vector<FieldDef> f = {{"INDENT", 'C', 24, 0}, {"INDENT2", 'C', 24, 0},
                               {"ITEM", 'C', 4, 0},    {"DOC_DATE", 'D', 8, 0},
                               {"DATE", 'D', 8, 0},    {"TIME", 'C', 8, 0},
                               {"STAFF", 'C', 6, 0},   {"STAT", 'C', 1, 0}};
    for (int i = 1; i <= 4; ++i)
        f.push_back({"TARGET" + std::to_string(i), 'N', 10, 2});
    for (int i = 1; i <= 4; ++i)
        f.push_back({"ACTUAL" + std::to_string(i), 'N', 10, 2});
    f.push_back({"LINK", 'C', 1, 0});
    return f;
}

// Record key of work record w and line key of its line l, 24 characters each
// (date, time, ten random digits), as the program makes them.
std::string recordKey(int w) {
    char b[32];
    // For example, w=3 gives "20261212" + "080003" + "0000144813" (3*48271), which is 24
    // characters. The time part stays six digits because w%1000 is added to 80000.
    std::snprintf(b, sizeof b, "20261212%06d%010d", 80000 + w % 1000, (w * 48271) % 1000000007);
    return b;
}
std::string lineKey(int w, int l) {
    char b[32];
    // For example, lineKey(0, 2) gives "20261212" + "090002" + "0000139242" (2*69621).
    std::snprintf(b, sizeof b, "20261212%06d%010d", 90000 + l, (w * 7 + l) * 69621 % 999999937);
    return b;
}

// The key is the raw text of INDENT, INDENT2 and ITEM joined: 24+24+4 = 52 characters. Keys
// therefore sort by INDENT, then INDENT2, then ITEM. The string already inside out is reused
// rather than a new one being built.
KeyFunction batchKey() {
    // INDENT+INDENT2+ITEM: fields 0, 1, 2.
    return [](const WorkArea& a, Value& out) {
        std::string& s = out.str();
        s.clear();
        s.append(a.raw(0));
        s.append(a.raw(1));
        s.append(a.raw(2));
        out.setText(s);
    };
}

// Rows per second of shared indexed appends, each filled, optionally
// committed (the disk flush) and released, by several stations at once.
double sharedAppends(const std::string& dir, int stations, int rowsEach, bool commit) {
    // The table and its index are created fresh in exclusive mode and closed when the inner scope
    // ends, before any fork, so every station opens them shared.
    const std::string table = dir + "/SHAREDAPP";
    Workspace::create(table, batchingFields());
    {
        Workspace ws;
        ws.use(table, "SHAREDAPP", OpenMode::Exclusive)
            ->createIndex(table, "INDENT+INDENT2+ITEM", batchKey());
    }
    ::sync();
    const auto start = Clock::now();
    std::vector<pid_t> kids;
    for (int s = 0; s < stations; ++s) {
        const pid_t pid = fork();
        // Each child opens its own workspace, and leaves through _exit so that no atexit handlers
        // run and no inherited stdio buffers are flushed twice.
        if (pid == 0) {
            Workspace ws;
            WorkArea* a = ws.use(table, "SHAREDAPP");
            if (!a)
                _exit(1);
            a->addIndex(table, batchKey());
            for (int i = 0; i < rowsEach; ++i) {
                // append is retried with no pause until it returns true.
                while (!a->append()) {
                }
                // Rows are spread over the 5,000 record keys by steps of 7919, offset by the
                // station number.
                const int l = (i * 7919 + s) % 5000;
                a->put(0, Value::text(recordKey(l)));
                a->put(1, Value::text(lineKey(l, s)));
                a->put(2, Value::text(std::to_string(i % 10000)));
                a->put(5, Value::text("08:30:00"));
                a->put(8, Value::number(1000.0 + i));
                if (commit)
                    a->commit();
                // Releases this station's locks after every row, so the other stations can
                // proceed.
                a->unlockAll();
            }
            _exit(0);
        }
        kids.push_back(pid);
    }
    bool ok = true;
    for (pid_t k : kids) {
        int st = 0;
        // ok becomes false if a child is not reaped, dies by a signal or exits non-zero. ok is
        // tested last so that waitpid still runs for every child after a failure.
        ok = waitpid(k, &st, 0) == k && WIFEXITED(st) && WEXITSTATUS(st) == 0 && ok;
    }
    // The rate uses wall time from before the first fork to the last child's exit. For example, 4
    // stations of 5,000 rows in 2 s gives 10,000 rows/s.
    const double rate = double(stations) * rowsEach / secondsSince(start);
    {
        Workspace ws;
        WorkArea* a = ws.use(table, "SHAREDAPP");
        if (!ok || !a || a->recCount() != std::uint32_t(stations * rowsEach))
            std::fprintf(stderr, "shared appends lost rows\n");
    }
    // Removes both files so the next call's create starts from an empty table.
    std::filesystem::remove(table + ".dbf");
    std::filesystem::remove(table + ".ntx");
    return rate;
}

// Returns the process's peak resident size in kilobytes on Linux.
long peakRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string dir =
        argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "engine_bench").string();
    std::filesystem::create_directories(dir);
    const std::string table = dir + "/BATCHING";
    // For 1,000,000 rows this gives 5,000 lines and 1,000 work records. When ROWS is not a
    // multiple of 200, the remainder is never written and the index walk reports a mismatch.
    const int perLine = 200;
    const int lines = rows / perLine;
    const int linesPerRecord = 5;

    // ENGINE_BENCH_REUSE=1 keeps the files and times only the reads.
    const bool reuse = std::getenv("ENGINE_BENCH_REUSE") != nullptr;
    if (!reuse || !std::filesystem::exists(table + ".ntx")) {
        Workspace::create(table, batchingFields());
        {
            Workspace ws;
            WorkArea* a = ws.use(table, "BATCHING", OpenMode::Exclusive);
            const Phase t;
            const DayNumber day = 2461387;
            for (int l = 0; l < lines; ++l) {
                const std::string ind = recordKey(l / linesPerRecord);
                const std::string ind2 = lineKey(l / linesPerRecord, l % linesPerRecord);
                // ITEM runs "0001" to "0200", so within a line the index order follows b.
                for (int b = 1; b <= perLine; ++b) {
                    a->append();
                    char item[8];
                    std::snprintf(item, sizeof item, "%04d", b);
                    a->put(0, Value::text(ind));
                    a->put(1, Value::text(ind2));
                    a->put(2, Value::text(item));
                    a->put(3, Value::date(day));
                    a->put(4, Value::date(day));
                    a->put(5, Value::text("08:30:00"));
                    a->put(6, Value::text("ADMIN"));
                    a->put(7, Value::text("2"));
                    // TARGET1–4 (fields 8–11) get 1000 to 1003, and ACTUAL1–4 (fields 12–15) get
                    // 999.5 to 1002.5.
                    for (int i = 0; i < 4; ++i) {
                        a->put(8 + i, Value::number(1000.0 + i));
                        a->put(12 + i, Value::number(999.5 + i));
                    }
                }
            }
            // A single commit after every append, inside the timed phase.
            a->commit();
            t.report("append_rows");
        }

        // The build runs in a child so that its peak memory is its own.
        {
            // The pipe carries four doubles from the child to the parent: wall seconds, CPU
            // seconds, peak RSS and RSS growth in MB.
            int fds[2];
            if (pipe(fds) != 0)
                return 1;
            const pid_t pid = fork();
            if (pid == 0) {
                Workspace ws;
                WorkArea* a = ws.use(table, "BATCHING", OpenMode::Exclusive);
                // Peak readings are high-water marks in kilobytes, so the growth is the peak after
                // the build minus the peak before it.
                const long before = peakRssKb();
                const Phase t;
                a->createIndex(table, "INDENT+INDENT2+ITEM", batchKey());
                double r[4] = {secondsSince(t.wall), cpuSeconds() - t.cpu,
                               double(peakRssKb()) / 1024.0, double(peakRssKb() - before) / 1024.0};
                if (write(fds[1], r, sizeof r) != sizeof r)
                    _exit(1);
                _exit(0);
            }
            double r[4] = {0, 0, 0, 0};
            // Blocks until the child has written its figures; a short read ends the run with 1.
            if (read(fds[0], r, sizeof r) != sizeof r)
                return 1;
            waitpid(pid, nullptr, 0);
            print("index_build", r[0], "s");
            print("index_build_cpu", r[1], "s");
            print("index_build_peak_rss", r[2], "MB");
            print("index_build_rss_growth", r[3], "MB");
        }
    }

    // The files just written go to disk first, so that the reads below are
    // not timed against the system flushing them.
    {
        const Phase t;
        ::sync();
        t.report("flush_written_files");
    }

    // The fixed seed gives the same probes on every run and in both open modes.
    std::mt19937 rng(12345);
    std::vector<std::string> probes;
    for (int i = 0; i < 100000; ++i) {
        // Each probe is a full 52-character key made the same way as the rows: a random line and
        // an item from 1 to 200. Every seek should therefore find its row.
        const int l = static_cast<int>(rng() % static_cast<unsigned>(lines));
        char item[8];
        std::snprintf(item, sizeof item, "%04d", 1 + static_cast<int>(rng() % perLine));
        probes.push_back(recordKey(l / linesPerRecord) +
                         lineKey(l / linesPerRecord, l % linesPerRecord) + item);
    }

    // The same reads run in exclusive mode and then shared mode. Each workspace closes the table
    // at the end of its pass.
    for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
        const char* m = mode == OpenMode::Exclusive ? "exclusive" : "shared";
        Workspace ws;
        WorkArea* a = ws.use(table, "BATCHING", mode);
        a->addIndex(table, batchKey());

        Phase t;
        int found = 0;
        double sum = 0;
        for (const auto& p : probes) {
            if (a->seek(Value::text(p))) {
                ++found;
                // Reads TARGET1 so that each found row is actually fetched, and the sum shows
                // values were read.
                sum += a->get(8).num();
            }
        }
        t.report(std::string("seek_100k_") + m);

        if (found != static_cast<int>(probes.size()) || sum <= 0)
            std::fprintf(stderr, "seek found only %d\n", found);

        t = Phase();
        long n = 0;
        // Counts every record in index order, from the top to the end.
        for (a->goTop(); !a->eof(); a->skip())
            ++n;
        t.report(std::string("walk_index_") + m);
        if (n != rows)
            std::fprintf(stderr, "walk saw %ld rows\n", n);

        t = Phase();
        n = 0;
        // Reads the first byte of STAT (field 7) on each row to add a field read to the walk.
        // Every row was written with "2".
        for (a->goTop(); !a->eof(); a->skip())
            n += a->raw(7)[0] == '2';
        t.report(std::string("walk_index_read_field_") + m);

        // One order line's batches, as the production screen scopes them.
        t = Phase();
        const int walks = 1000;
        long seen = 0;
        for (int i = 0; i < walks; ++i) {
            // The first 48 characters are one line's INDENT+INDENT2. The walk stops at the first
            // row where either field differs, so each walk should see 200 rows, all with TARGET1
            // above zero.
            const std::string scope = probes[static_cast<std::size_t>(i)].substr(0, 48);
            for (a->seek(Value::text(scope));
                 !a->eof() && a->raw(1) == scope.substr(24) && a->raw(0) == scope.substr(0, 24);
                 a->skip())
                seen += a->get(8).num() > 0;
        }
        // The scale turns total seconds into microseconds per walk. For example, 0.05 s over 1,000
        // walks gives 50 us.
        t.report(std::string("scoped_walk_200_") + m, 1e6 / walks, "us");
        if (seen != static_cast<long>(walks) * perLine)
            std::fprintf(stderr, "scoped walks saw %ld rows\n", seen);
    }

    // Shared appends as the screens make them: append, fill, commit, release.
    for (int stations : {1, 4}) {
        const std::string n = "shared_append_" + std::to_string(stations) + "x5000";
        print((n + "_commit").c_str(), sharedAppends(dir, stations, 5000, true), "rows/s");
        print((n + "_no_commit").c_str(), sharedAppends(dir, stations, 5000, false), "rows/s");
    }
    if (!reuse)
        std::filesystem::remove_all(dir);
    return 0;
}
