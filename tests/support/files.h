#pragma once
// Scratch folders and whole-file reads and writes for tests.

#include <string>

namespace bp::test {

/// A new empty folder under the system's temporary folder, removed with its
/// contents when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

/// Replaces the file's bytes; throws when it cannot be written.
void writeFile(const std::string& path, const std::string& bytes);

} // namespace bp::test
