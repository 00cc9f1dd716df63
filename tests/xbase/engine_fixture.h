#pragma once
// Small helpers for the engine tests: a scratch directory and key functions.

#include "xbase/workspace.h"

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

} // namespace enginetest
