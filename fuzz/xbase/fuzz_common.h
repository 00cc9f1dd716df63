#pragma once
// Shared by the engine's fuzz targets: a scratch directory, an error handler
// that lets operations go on, and seed files for an empty corpus.

#include "xbase/error.h"
#include "xbase/workspace.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzxb {

inline const std::string& scratch() {
    static const std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "fuzzxbXXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        return t;
    }();
    return dir;
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Errors are answered "go on with a default", as the program's handler does
// for most of them; an operation that cannot go on still throws Error.
inline void quietErrors() {
    xbase::setErrorHandler([](const xbase::ErrorRecord&) { return xbase::ErrorReply{}; });
}

inline xbase::KeyFunction codeKey() {
    return [](const xbase::WorkArea& a, xbase::Value& out) { out.setText(a.raw(0)); };
}

// A small table with a memo and an index on CODE, as seed material.
inline void makeTable(const std::string& base, int rows) {
    xbase::Workspace::create(base, {{"CODE", 'C', 10, 0},
                                    {"QTY", 'N', 8, 2},
                                    {"DAY", 'D', 8, 0},
                                    {"OK", 'L', 1, 0},
                                    {"NOTE", 'M', 10, 0}});
    xbase::Workspace ws;
    xbase::WorkArea* a = ws.use(base, "SEED", xbase::OpenMode::Exclusive);
    for (int i = 0; i < rows; ++i) {
        a->append();
        a->put(0, xbase::Value::text("K" + std::to_string((i * 7) % rows)));
        a->put(1, xbase::Value::number(i * 1.25));
        a->put(2, xbase::Value::date(2461000 + i));
        a->put(3, xbase::Value::logical(i % 2));
        if (i % 5 == 0)
            a->put(4, xbase::Value::text("memo " + std::to_string(i)));
        if (i % 9 == 0)
            a->setDeleted(true);
    }
    a->createIndex(base, "CODE", codeKey());
}

// Puts a seed file into each empty corpus directory named on the command line.
template <class MakeSeed> void seedCorpus(int argc, char** argv, MakeSeed make) {
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p(argv[i]);
        std::error_code ec;
        if (argv[i][0] != '-' && std::filesystem::is_directory(p, ec) &&
            std::filesystem::is_empty(p, ec)) {
            const std::string s = make();
            std::ofstream(p / "seed", std::ios::binary).write(s.data(), std::streamsize(s.size()));
        }
    }
}

} // namespace fuzzxb
