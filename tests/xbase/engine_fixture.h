#pragma once
// Small helpers for the engine tests: a scratch directory and key functions.

#include "xbase/ntx.h"
#include "xbase/workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace enginetest {

/// A directory that lives as long as the object.
class ScratchDir {
public:
    ScratchDir() {
        std::string t = (std::filesystem::temp_directory_path() / "bpxbXXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        path_ = t;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// Key made of the raw text of some fields, joined.
inline xbase::KeyFunction joinKey(std::vector<std::string> names) {
    return [names](const xbase::WorkArea& a, xbase::Value& out) {
        std::string s;
        for (const auto& n : names)
            s.append(a.raw(a.fieldIndex(n)));
        out.setText(s);
    };
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string text(const xbase::WorkArea& a, const char* field) {
    return a.get(field).str();
}

/// Runs body in a child process; returns its pid. The child exits 0 when body
/// returns true.
template <class F> pid_t spawn(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    return pid;
}

inline bool waitOk(pid_t pid) {
    int st = 0;
    return waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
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
