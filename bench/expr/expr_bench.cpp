// Prints, one per line as "name value unit": evaluations per second of the
// WDATA key, the default remote-display line and the BATCHING key over a
// positioned row, and the BATCHING index build through the compiled key
// against a hand-written key function.
//
// Usage: expr_bench [ROWS]   (default 1000000 rows for the index build)

#include "xbase/dates.h"
#include "xbase/expr.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace xbase;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A display line over BATCHING fields named through the batching-> alias. It starts with chr(2),
// sums ACTUAL1–4, gives each ACTUAL twice at width 7 with 2 decimals, then three spaces and ITEM,
// and ends with CR LF.
const char* const kRemote =
    "chr(2)+str(batching->actual1+batching->actual2+batching->actual3+batching->actual4,7,2)"
    "+str(batching->actual1,7,2)+str(batching->actual2,7,2)+str(batching->actual3,7,2)"
    "+str(batching->actual4,7,2)+str(batching->actual1,7,2)+str(batching->actual2,7,2)"
    "+str(batching->actual3,7,2)+str(batching->actual4,7,2)+space(3)+batching->item"
    "+chr(13)+chr(10)";

// Same field order as the table in the engine bench: the nested loop adds TARGET1–4 and then
// ACTUAL1–4.
std::vector<FieldDef> batchingFields() {
    std::vector<FieldDef> f = {{"INDENT", 'C', 24, 0}, {"INDENT2", 'C', 24, 0},
                               {"ITEM", 'C', 4, 0},    {"DOC_DATE", 'D', 8, 0},
                               {"DATE", 'D', 8, 0},    {"TIME", 'C', 8, 0},
                               {"STAFF", 'C', 6, 0},   {"STAT", 'C', 1, 0}};
    for (const char* p : {"TARGET", "ACTUAL"})
        for (int i = 1; i <= 4; ++i)
            f.push_back({std::string(p) + std::to_string(i), 'N', 10, 2});
    f.push_back({"LINK", 'C', 1, 0});
    return f;
}

// Writes a dBASE III table of `rows` batches straight to disk, so that the
// benchmark measures the index build and not the appends.
void writeBatching(const std::string& file, std::uint32_t rows) {
    const std::vector<FieldDef> fields = batchingFields();
    // One byte for the deletion flag plus all field widths, which comes to 165 for these 17
    // fields.
    int recLen = 1;
    for (const auto& f : fields)
        recLen += f.width;
    // A 32-byte header, 32 bytes per field descriptor and one 0x0D terminator: 32 + 544 + 1 = 577.
    const int headLen = 32 + 32 * static_cast<int>(fields.size()) + 1;
    std::string head(32, '\0');
    // Byte 0 is 0x03, dBASE III without memo. Bytes 1–3 hold the update date as years since 1900,
    // month and day.
    head[0] = 0x03;
    head[1] = 126, head[2] = 12, head[3] = 12;
    // The record count goes little-endian into bytes 4–7, and the header and record lengths follow
    // in bytes 8–11.
    for (int i = 0; i < 4; ++i)
        head[4 + i] = static_cast<char>((rows >> (8 * i)) & 0xFF);
    head[8] = static_cast<char>(headLen & 0xFF), head[9] = static_cast<char>(headLen >> 8);
    head[10] = static_cast<char>(recLen & 0xFF), head[11] = static_cast<char>(recLen >> 8);
    for (const auto& f : fields) {
        // Descriptor layout: name from byte 0 with zero padding, type at byte 11, width at byte
        // 16, decimals at byte 17.
        std::string d(32, '\0');
        std::copy(f.name.begin(), f.name.end(), d.begin());
        d[11] = f.type;
        d[16] = static_cast<char>(f.width);
        d[17] = static_cast<char>(f.decimals);
        head += d;
    }
    head += '\x0D';
    std::ofstream out(file, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    std::string rec;
    char buf[64];
    std::uint32_t seed = 12345;
    // A linear congruential generator that wraps modulo 2^32. The fixed seed writes the same table
    // on every run.
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u; };
    for (std::uint32_t r = 0; r < rows; ++r) {
        // A leading space marks a live, undeleted record.
        rec.assign(1, ' ');
        // A work record per 50 batches, a line per 10, ten random characters each.
        std::snprintf(buf, sizeof buf, "20261212%06u", (r / 50) % 1000000);
        rec += buf;
        for (int k = 0; k < 10; ++k)
            rec += static_cast<char>('A' + rnd() % 26);
        std::snprintf(buf, sizeof buf, "20261212%06u", (r / 10) % 1000000);
        rec += buf;
        for (int k = 0; k < 10; ++k)
            rec += static_cast<char>('A' + rnd() % 26);
        // ITEM is r%10+1, from "0001" to "0010".
        std::snprintf(buf, sizeof buf, "%04u", r % 10 + 1);
        rec += buf;
        rec += "20261212";
        rec += "20261212";
        rec += "08:15:00";
        rec += "ADMIN ";
        rec += "2";
        // The four TARGET and four ACTUAL fields, each right-aligned in 10 characters with 2
        // decimals, ranging from 0.00 to 999.99.
        for (int k = 0; k < 8; ++k) {
            std::snprintf(buf, sizeof buf, "%10.2f", (rnd() % 100000) / 100.0);
            rec += buf;
        }
        rec += ' ';
        out.write(rec.data(), static_cast<std::streamsize>(rec.size()));
    }
    // End-of-file marker after the last record.
    out.put('\x1A');
}

// Evaluations per second of f, run for about half a second.
template <class F> double perSecond(F&& f) {
    // f is called in blocks of 1000 and the clock is read only between blocks. The loop runs for
    // at least 0.5 s, so n is always a multiple of 1000. For example, 3,000,000 calls in 0.6 s
    // gives 5,000,000 evals/s.
    long n = 0;
    const auto start = Clock::now();
    double secs = 0;
    do {
        for (int i = 0; i < 1000; ++i)
            f();
        n += 1000;
        secs = std::chrono::duration<double>(Clock::now() - start).count();
    } while (secs < 0.5);
    return static_cast<double>(n) / secs;
}

// Keeps the fastest of the runs, as the one least disturbed by other load.
template <class F> double bestSeconds(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t rows = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 1000000;
    // The process id in the name keeps runs from sharing a directory. Errors while removing it at
    // the end go to ec instead of throwing.
    const fs::path dir = fs::temp_directory_path() / ("expr_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string() + "/";

    Workspace::create(d + "WDATA", {{"NUMBER", 'C', 10, 0},
                                    {"DATE", 'D', 8, 0},
                                    {"TIME", 'C', 8, 0},
                                    {"COMPANY", 'C', 10, 0},
                                    {"INDENT", 'C', 24, 0}});
    // writeBatching gets the full .dbf name, while use takes the same path without the extension.
    writeBatching(d + "BATCHING.dbf", rows);

    Workspace ws;
    Environment env(&ws);
    installKeyCompiler(ws, env);
    WorkArea* wdata = ws.use(d + "WDATA", "WDATA", OpenMode::Exclusive);
    WorkArea* batching = ws.use(d + "BATCHING", "BATCHING", OpenMode::Exclusive);
    if (!wdata || !batching) {
        std::fprintf(stderr, "cannot open the benchmark tables in %s\n", d.c_str());
        return 1;
    }
    wdata->append();
    wdata->put("NUMBER", Value::text("0000000042"));
    wdata->put("DATE", Value::date(toDayNumber(2026, 12, 12)));
    wdata->put("TIME", Value::text("08:15:00"));
    wdata->commit();
    // Positions WDATA on its only record and BATCHING on its middle row, so every evaluation reads
    // a real record.
    wdata->go(1);
    batching->go(rows / 2);

    Value out;
    // WDATA is selected while its unaliased key is compiled and timed, and BATCHING is selected
    // for its own key. The remote line names its table through batching->.
    ws.select("WDATA");
    const Expression wkey = Expression::compile("DTOS(DATE)+TIME+NUMBER", env);
    std::printf("expr_eval_wdata_key %.0f evals/s\n", perSecond([&] { wkey.eval(out); }));
    const Expression remote = Expression::compile(kRemote, env);
    std::printf("expr_eval_remote %.0f evals/s\n", perSecond([&] { remote.eval(out); }));
    ws.select("BATCHING");
    const Expression bkey = Expression::compile("INDENT+INDENT2+ITEM", env);
    std::printf("expr_eval_batching_key %.0f evals/s\n", perSecond([&] { bkey.eval(out); }));

    // The index build: the compiled key against the best a programmer would write.
    const int i1 = batching->fieldIndex("INDENT"), i2 = batching->fieldIndex("INDENT2"),
              i3 = batching->fieldIndex("ITEM");
    // Field positions are looked up once outside and captured by value. Each call sets INDENT's
    // text and then appends INDENT2 and ITEM.
    const KeyFunction hand = [=](const WorkArea& a, Value& v) {
        v.setText(a.raw(i1));
        v.str().append(a.raw(i2));
        v.str().append(a.raw(i3));
    };
    // makeKeyCompiler(env) yields a compiler, which is applied here to the key text and the table.
    const KeyFunction compiled = makeKeyCompiler(env)("INDENT+INDENT2+ITEM", *batching);
    // The hand-written key writes BHAND, and the compiled key writes BATCHING's own index. Each
    // time is the best of two builds.
    const double tHand =
        bestSeconds(2, [&] { batching->createIndex(d + "BHAND", "INDENT+INDENT2+ITEM", hand); });
    const double tCompiled = bestSeconds(
        2, [&] { batching->createIndex(d + "BATCHING", "INDENT+INDENT2+ITEM", compiled); });
    std::printf("expr_index_build_rows %u rows\n", rows);
    std::printf("expr_index_build_handwritten %.3f s\n", tHand);
    std::printf("expr_index_build_compiled %.3f s\n", tCompiled);
    // A ratio above 1 means the compiled key was slower. For example, 3.0 s against 2.5 s gives
    // 1.20 x.
    std::printf("expr_index_build_ratio %.2f x\n", tCompiled / tHand);

    // The tables are closed before their directory is removed.
    ws.closeAll();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
