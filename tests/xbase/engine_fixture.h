#pragma once
// Small helpers for the engine tests: key functions and the raw view of files.

#include "files.h"
#include "xbase/ntx.h"
#include "xbase/workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace enginetest {

using bp::test::readFile;
using bp::test::ScratchDir;
using bp::test::writeFile;

/// Key made of the raw text of some fields, joined.
inline xbase::KeyFunction joinKey(std::vector<std::string> names) {
    return [names](const xbase::WorkArea& a, xbase::Value& out) {
        std::string s;
        for (const auto& n : names)
            s.append(a.raw(a.fieldIndex(n)));
        out.setText(s);
    };
}

inline std::string text(const xbase::WorkArea& a, const char* field) {
    return a.get(field).str();
}

/// Walks the index file through an open of its own and checks that it lists
/// every record of the area under the key the record has.
inline xbase::NtxVerify verifyIndex(const std::string& base, xbase::WorkArea& a,
                                    const xbase::KeyFunction& key) {
    xbase::NtxIndex x;
    std::string why;
    if (x.open(base, false, why) != xbase::NtxIndex::OpenResult::Ok)
        return {false, why};
    return x.verify(a.recCount(), [&](std::uint32_t r, std::string& k) {
        a.go(r);
        xbase::Value v;
        key(a, v);
        k = v.str();
        return true;
    });
}

/// The records of a .dbf as its bytes stand: the header's count, each
/// record (deletion flag first) and the byte after the last one.
struct RawTable {
    std::uint32_t count = 0;
    std::vector<std::string> rows;
    int after = -1; // -1 when the file ends there
};

inline RawTable rawTable(const std::string& dbfPath) {
    const std::string f = readFile(dbfPath);
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(f.at(i)); };
    RawTable t;
    t.count = byte(4) | byte(5) << 8 | byte(6) << 16 | std::uint32_t(byte(7)) << 24;
    const std::size_t hdr = byte(8) | byte(9) << 8, len = byte(10) | byte(11) << 8;
    for (std::uint32_t r = 0; r < t.count && hdr + (r + 1) * len <= f.size(); ++r)
        t.rows.push_back(f.substr(hdr + r * len, len));
    const std::size_t end = hdr + t.rows.size() * len;
    if (end < f.size())
        t.after = byte(end);
    return t;
}

} // namespace enginetest
