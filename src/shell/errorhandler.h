#pragma once
// The run-time error handler: silent answers for division by zero and refused
// shared opens or append locks; for every other error the log file
// "Error.log" and the error dialog with Quit, Retry and Default.

#include "xbase/error.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bp {

class Clock;
class Session;

enum class ErrorChoice { Quit, Retry, Default };

/// What the error dialog shows.
struct ErrorDialogRequest {
    std::string message;            // ERRORMESSAGE
    std::vector<std::string> stack; // the "Called from" lines, innermost first
    bool canRetry = false;
    bool canDefault = false;
};

/// The buttons of the error dialog, left to right: Quit always, Retry and
/// Default when allowed; with one or three buttons Quit is in the middle,
/// with two it is on the left. Quit is always the default button.
std::vector<ErrorChoice> errorButtonRow(bool canRetry, bool canDefault);

/// The error dialog and the stop box as the handler sees them.
class ErrorPrompt {
public:
    virtual ~ErrorPrompt() = default;
    /// Shows the error dialog and waits; closing it otherwise means Quit.
    virtual ErrorChoice ask(const ErrorDialogRequest& request) = 0;
    /// The stop box shown when the handler itself fails.
    virtual void stopBox(std::string_view text) = 0;
};

/// For tests: answers from a queue (Quit when empty) and records what it showed.
class ScriptedErrorPrompt final : public ErrorPrompt {
public:
    explicit ScriptedErrorPrompt(std::vector<ErrorChoice> answers = {})
        : answers_(std::move(answers)) {}
    ErrorChoice ask(const ErrorDialogRequest& request) override;
    void stopBox(std::string_view text) override { stops.emplace_back(text); }

    std::vector<ErrorDialogRequest> asked;
    std::vector<std::string> stops;
    /// Runs inside ask(), before answering (to raise an error while the dialog is up).
    std::function<void()> whileAsking;

private:
    std::vector<ErrorChoice> answers_;
};

/// One call level for the "Stack Calls" section.
struct StackFrame {
    std::string file;     // source file, or the module when unknown
    std::string function; // demangled
    int line = 0;
};

/// One open work area for the "DataBases in use" section.
struct AreaFacts {
    int number = 0; // 1-based, in opening order
    bool current = false;
    std::string alias;
    std::string driver = "DBFNTX";
    std::uint32_t recNo = 0, recCount = 0;
    bool bof = false, eof = false;
    struct Index {
        std::string key;
        std::string order;
        bool controlling = false;
    };
    std::vector<Index> indexes;
    struct Relation {
        std::string expression;
        std::string child;
    };
    std::vector<Relation> relations;
};

/// What the machine tells about itself for the "System" section.
struct SystemFacts {
    std::string cpuName; // model name
    double cpuMhz = 0;
    std::uint64_t memoryBytes = 0;
    int freeMemoryPercent = 0;
    std::string compiler; // compiler and toolkit versions
    std::string os;       // system name, release and build
    std::vector<std::string> tasks;
};

/// Everything the log text needs besides the error record.
struct ErrorLogFacts {
    std::string programPath;
    std::uint64_t programSize = 0;
    int programBits = 64;
    std::chrono::seconds fromStart{0};
    std::string occurredAt; // "dd/mm/yyyy hh:mm:ss"
    std::vector<StackFrame> stack;
    SystemFacts system;
    std::vector<std::string> drivers{"DBFNTX"};
    std::vector<AreaFacts> areas;
    std::vector<std::string> classes;
    std::size_t staticVariables = 0;
    std::uint64_t memoryActual = 0, memoryHighest = 0;
};

/// ERRORMESSAGE: the one-line message of an error record.
std::string errorMessage(const xbase::ErrorRecord& rec);
/// CGETINFO: a value as the log shows it (text in double quotes).
std::string valueInfo(const xbase::Value& v);
/// One "Called from" line.
std::string calledFromLine(const StackFrame& f);
/// The text of "Error.log": eight titled sections, CRLF line ends.
std::string errorLogText(const xbase::ErrorRecord& rec, const ErrorLogFacts& facts);

/// An exception that escaped to the top of an event or of start-up, as an
/// error record for the handler: an engine error keeps its record; any other
/// exception becomes a "BASE" error with its text that may be defaulted
/// (the event is dropped) but not retried.
xbase::ErrorRecord recordOf(const std::exception& e);

/// The live facts of this process and machine.
SystemFacts systemFacts();
/// The calls active at this point, outermost last, starting at the caller of
/// raiseError when it is on the stack.
std::vector<StackFrame> currentStack();
/// The program file, its size and word width and the memory in use.
void processFacts(ErrorLogFacts& facts);
/// The open work areas of a session.
std::vector<AreaFacts> areaFacts(Session& session);

/// The handler itself. Install once, before start-up; it stays for the whole
/// run. The session is attached once it exists (before that the refused-open
/// flag has nowhere to go, and no work areas are listed).
class ErrorHandler final {
public:
    /// `clock` (which must outlive the handler) dates the log and measures
    /// the time from start.
    ErrorHandler(ErrorPrompt& prompt, const Clock& clock);
    ~ErrorHandler();
    ErrorHandler(const ErrorHandler&) = delete;
    ErrorHandler& operator=(const ErrorHandler&) = delete;

    /// Makes this the process-wide handler (xbase::setErrorHandler); the
    /// destructor puts the previous one back.
    void install();

    /// The session whose work areas the log lists and whose failure flag a
    /// refused open or append lock sets; it must outlive the handler's use.
    void attachSession(Session& session);
    /// What a refused open or append lock does besides answering Default
    /// (attachSession sets the workspace's failure flag).
    void setNetErrHook(std::function<void()> f) { setNetErr_ = std::move(f); }
    /// Set when the main window's message loop runs; before that a Retry ends
    /// the program as Quit does.
    void setMainLoopRunning(bool running) { mainLoopRunning_ = running; }
    /// Ends the program with an exit code. The default flushes and ends the
    /// process at once; tests replace it. When it returns, the handler
    /// answers Default.
    void setExit(std::function<void(int)> exit) { exit_ = std::move(exit); }
    /// Where the log goes (default "Error.log" in the current directory).
    void setLogPath(std::string path) { logPath_ = std::move(path); }
    /// The class names of the open windows, for "Classes in use:".
    void setClassLister(std::function<std::vector<std::string>()> f) { classes_ = std::move(f); }
    /// Replaces the live machine facts (tests).
    void setSystemFacts(std::function<SystemFacts()> f) { system_ = std::move(f); }

    /// ERRORDIALOG: the answer to one error record.
    xbase::ErrorReply handle(const xbase::ErrorRecord& rec);

private:
    xbase::ErrorReply handleOthers(const xbase::ErrorRecord& rec);
    xbase::ErrorReply end(int code);
    ErrorLogFacts gatherFacts(const xbase::ErrorRecord& rec);

    ErrorPrompt& prompt_;
    const Clock& clock_;
    std::function<void()> setNetErr_;
    std::function<std::vector<AreaFacts>()> areas_;
    bool installed_ = false;
    xbase::ErrorHook previous_;
    bool mainLoopRunning_ = false;
    bool active_ = false;
    bool ownWork_ = false; // building the log: errors go to the stop box
    std::function<void(int)> exit_;
    std::string logPath_ = "Error.log";
    std::function<std::vector<std::string>()> classes_;
    std::function<SystemFacts()> system_;
    std::int64_t startedMs_;
};

} // namespace bp
