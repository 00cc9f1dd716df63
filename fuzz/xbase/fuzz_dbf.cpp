// Fuzzes the .dbf/.dbt reader and the write paths on what it accepted. Input:
// two bytes giving the length of the .dbt part (its lowest bit chooses an
// exclusive open), the .dbt, then the .dbf.
#include "fuzz_common.h"

using namespace xbase;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzxb::seedCorpus(*argc, *argv, [] {
        const std::string base = fuzzxb::scratch() + "/SEED";
        fuzzxb::makeTable(base, 12);
        const std::string dbt = fuzzxb::readFile(base + ".dbt");
        std::string s;
        s += static_cast<char>(dbt.size() & 0xFF);
        s += static_cast<char>(dbt.size() >> 8);
        return s + dbt + fuzzxb::readFile(base + ".dbf");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The comma expression installs the error handler once per process, in the initializer of a
    // function-local static.
    static const bool once = (fuzzxb::quietErrors(), true);
    (void)once;
    if (size < 2)
        return 0;
    // The length is read low byte first, so bytes 0x10 0x02 give 0x0210 = 528.
    std::size_t memo = data[0] | (std::size_t(data[1]) << 8);
    data += 2;
    size -= 2;
    // A length beyond the remaining input takes all of it as .dbt and leaves an empty .dbf.
    memo = std::min(memo, size);
    const std::string base = fuzzxb::scratch() + "/F";
    fuzzxb::writeFile(base + ".dbt", data, memo);
    fuzzxb::writeFile(base + ".dbf", data + memo, size - memo);
    try {
        Workspace ws;
        // data was advanced by two, so data[-2] is the first input byte again.
        WorkArea* a = ws.use(base, "F", (data[-2] & 1) ? OpenMode::Exclusive : OpenMode::Shared);
        if (!a)
            return 0;
        if (a->fieldCount() > 0) {
            // An index build reads every row (through the map when exclusive).
            try {
                // The key is the first field's first 40 bytes; a failed build is swallowed so the
                // row walk below still runs.
                a->createIndex(base, "KEY", [](const WorkArea& w, Value& v) {
                    v.setText(std::string(w.raw(0).substr(0, 40)));
                });
            } catch (const Error&) {
            }
            a->clearIndexes();
        }
        int n = 0;
        // The 2000-row cap bounds the time one input can take.
        for (a->goTop(); !a->eof() && n < 2000; a->skip(), ++n) {
            for (int f = 0; f < a->fieldCount(); ++f) {
                (void)a->get(f);
                (void)a->raw(f);
            }
            (void)a->deleted();
        }
        a->goBottom();
        a->skip(-1);
        // The append is tried only under 2000 rows.
        if (a->recCount() < 2000 && a->append()) {
            for (int f = 0; f < a->fieldCount(); ++f) {
                switch (a->fields()[std::size_t(f)].type) {
                case 'N':
                    a->put(f, Value::number(-12.345));
                    break;
                case 'D':
                    a->put(f, Value::date(2461000));
                    break;
                case 'L':
                    a->put(f, Value::logical(true));
                    break;
                default:
                    // Every type other than N, D and L, character and memo included, gets a
                    // 600-character text.
                    a->put(f, Value::text(std::string(600, 'x')));
                }
            }
            a->setDeleted(true);
            a->commit();
            a->unlockAll();
        }
        a->goTop();
        for (int f = 0; f < a->fieldCount(); ++f)
            (void)a->get(f);
        // pack runs only on an exclusive open.
        if (!a->shared()) {
            a->pack();
            for (a->goTop(); !a->eof(); a->skip())
                (void)a->get(0);
        }
    } catch (const Error&) {
    }
    return 0;
}
