// Fuzzes the .ntx reader: cursor walks, seeks, updates and the checker on a
// fuzzed index over a fixed table, then the work area's rebuild on damage.
// Input: one byte of options, then the .ntx.
#include "fuzz_common.h"

#include "xbase/ntx.h"

using namespace xbase;

namespace {
// The fixed table's row count, also given to verify as the number of rows.
constexpr int kRows = 40;

// Built on first call only and kept for the process; its base is the same "T" path the fuzzed
// index is written to.
const std::string& table() {
    static const std::string base = [] {
        const std::string b = fuzzxb::scratch() + "/T";
        fuzzxb::makeTable(b, kRows);
        return b;
    }();
    return base;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char** argv[]) {
    // The seed is a zero option byte followed by the table's own index.
    fuzzxb::seedCorpus(*argc, *argv,
                       [] { return std::string(1, '\0') + fuzzxb::readFile(table() + ".ntx"); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = (fuzzxb::quietErrors(), true);
    (void)once;
    if (size < 1)
        return 0;
    const std::uint8_t opts = data[0];
    const std::string base = fuzzxb::scratch() + "/T";
    (void)table();
    fuzzxb::writeFile(base + ".ntx", data + 1, size - 1);
    try {
        NtxIndex x;
        std::string why;
        // Option bit 0 is passed as the open's second argument.
        if (x.open(base, opts & 1, why) == NtxIndex::OpenResult::Ok) {
            // Seeks first too: on an exclusive open they read pages in place.
            const char probe[] = "K1        K2        ";
            // Probes with lengths 0, 1, 2 and the index's key length, each capped at the probe's
            // 20 bytes.
            for (std::size_t len : {std::size_t(0), std::size_t(1), std::size_t(2), x.keyLen()})
                if (x.seek(probe, std::min(len, sizeof probe - 1)))
                    x.next();
            int n = 0;
            // Both walks stop after 5000 steps, so a page chain that loops cannot hang the run.
            for (bool ok = x.first(); ok && n < 5000; ok = x.next())
                ++n;
            n = 0;
            for (bool ok = x.last(); ok && n < 5000; ok = x.prev())
                ++n;
            for (std::size_t len : {std::size_t(0), std::size_t(1), std::size_t(2), x.keyLen()})
                x.seek(probe, std::min(len, sizeof probe - 1));
            (void)x.position();
            (void)x.verify(kRows);
            // Option bit 1 adds two inserts and one remove of one all-'K' key, then checks the
            // index again.
            if (opts & 2) {
                std::string k(x.keyLen(), 'K');
                x.insert(k.data(), 7);
                x.insert(k.data(), 3);
                x.remove(k.data(), 7);
                (void)x.verify(kRows);
            }
        }
    } catch (const NtxDamaged&) {
    } catch (const Error&) {
    }
    // The file is written again because the first pass may have changed it.
    fuzzxb::writeFile(base + ".ntx", data + 1, size - 1);
    try {
        Workspace ws;
        // Option bits 2, 3 and 4 choose an exclusive open, attaching instead of adding the index,
        // and a write.
        WorkArea* a = ws.use(base, "T", (opts & 4) ? OpenMode::Exclusive : OpenMode::Shared);
        if (a) {
            if (opts & 8)
                a->attachIndex(base, "CODE", fuzzxb::codeKey());
            else
                a->addIndex(base, fuzzxb::codeKey());
            int n = 0;
            for (a->goTop(); !a->eof() && n < 5000; a->skip(), ++n) {
            }
            // A soft seek, then a backward skip across the index.
            a->seek(Value::text("K3"), true);
            a->skip(-3);
            if (opts & 16) {
                // Changing row 5's CODE makes the commit update its index entry.
                a->go(5);
                a->put(0, Value::text("ZZ"));
                a->commit();
            }
        }
    } catch (const Error&) {
    }
    return 0;
}
