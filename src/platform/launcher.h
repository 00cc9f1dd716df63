#pragma once
// Starts the external programs the system names ("Calc", "NotePad",
// "NotePad FILE") with what this desktop has. A program that cannot be
// started is not reported: start() just returns false.

#include <string>
#include <string_view>
#include <vector>

namespace bp {

class Launcher {
public:
    virtual ~Launcher() = default;
    /// commandLine in stored bytes (code page 874): a program name, optionally
    /// followed by one blank and a file. True when a program was started.
    virtual bool start(std::string_view commandLine) = 0;
    /// Opens a document (path in stored bytes) with the desktop's program
    /// for its type. True when the desktop took it.
    virtual bool openDocument(std::string_view path) = 0;
};

/// For tests: records every command line and document, starts nothing.
class RecordingLauncher final : public Launcher {
public:
    explicit RecordingLauncher(bool result = true) : result_(result) {}
    bool start(std::string_view commandLine) override {
        started_.emplace_back(commandLine);
        return result_;
    }
    bool openDocument(std::string_view path) override {
        opened_.emplace_back(path);
        return result_;
    }
    const std::vector<std::string>& started() const { return started_; }
    const std::vector<std::string>& opened() const { return opened_; }

private:
    bool result_;
    std::vector<std::string> started_;
    std::vector<std::string> opened_;
};

} // namespace bp
