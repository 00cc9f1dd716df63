/*
 * Scratch folders made with mkdtemp and removed recursively on destruction, plus binary whole-file
 * reads and writes.
 */
#include "files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bp::test {

ScratchDir::ScratchDir() {
    std::string t = (std::filesystem::temp_directory_path() / "bptestXXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the string's own buffer is passed.
    if (!::mkdtemp(t.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = t;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Errors go into ec, so a failed removal never throws from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close(), so errors while flushing are caught too.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace bp::test
