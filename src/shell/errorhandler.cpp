#include "errorhandler.h"

#include "data/settings.h"
#include "platform/clock.h"
#include "xbase/dates.h"
#include "xbase/format.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace bp {

namespace {

std::string num(long long v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

std::string padRight(std::string s, size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// 1234567 -> "1,234,567"
std::string grouped(std::uint64_t v) {
    std::string digits = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string logical(bool b) {
    return b ? ".T." : ".F.";
}

std::string demangle(const char* name) {
    if (!name)
        return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A "Key: value" field of /proc/self/status or /proc/meminfo, in kB.
std::uint64_t procKb(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key + ":"))
            return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
    return 0;
}

// Resolves addresses of the program file to function, source file and line
// with addr2line, when it is installed. Inlined calls are folded into the
// function they were inlined into, at the line of the call.
void resolveLines(const std::string& module,
                  std::vector<std::pair<std::uintptr_t, StackFrame*>>& at) {
    const QString tool = QStringLiteral("/usr/bin/addr2line");
    if (at.empty() || !QFileInfo(tool).isExecutable())
        return;
    QStringList args{QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("-i"),
                     QStringLiteral("-a"), QStringLiteral("-e"), QString::fromStdString(module)};
    for (const auto& [addr, frame] : at)
        args << QStringLiteral("0x") + QString::number(static_cast<qulonglong>(addr), 16);
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(tool, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return;
    std::vector<std::string> lines;
    for (const QByteArray& l : p.readAllStandardOutput().split('\n')) {
        std::string line = l.toStdString();
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    // Per address: "0x..." then function/location pairs, the outermost last.
    size_t next = 0;
    for (const auto& [addr, frame] : at) {
        while (next < lines.size() && !lines[next].starts_with("0x"))
            ++next;
        if (next >= lines.size())
            break;
        size_t end = next + 1;
        while (end < lines.size() && !lines[end].starts_with("0x"))
            ++end;
        if (end - next >= 3) {
            const std::string& fn = lines[end - 2];
            std::string loc = lines[end - 1];
            if (const auto d = loc.find(" (discriminator"); d != std::string::npos)
                loc.erase(d);
            if (fn != "??" && !fn.empty())
                frame->function = fn;
            const auto colon = loc.rfind(':');
            if (colon != std::string::npos && !loc.starts_with("??")) {
                frame->file = baseName(loc.substr(0, colon));
                frame->line = std::atoi(loc.c_str() + colon + 1);
            }
        }
        next = end;
    }
}

[[noreturn]] void endProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

std::vector<ErrorChoice> errorButtonRow(bool canRetry, bool canDefault) {
    if (canRetry && canDefault)
        return {ErrorChoice::Retry, ErrorChoice::Quit, ErrorChoice::Default};
    if (canRetry)
        return {ErrorChoice::Quit, ErrorChoice::Retry};
    if (canDefault)
        return {ErrorChoice::Quit, ErrorChoice::Default};
    return {ErrorChoice::Quit};
}

ErrorChoice ScriptedErrorPrompt::ask(const ErrorDialogRequest& request) {
    asked.push_back(request);
    if (whileAsking)
        whileAsking();
    if (answers_.empty())
        return ErrorChoice::Quit;
    const ErrorChoice c = answers_.front();
    answers_.erase(answers_.begin());
    return c;
}

std::string errorMessage(const xbase::ErrorRecord& rec) {
    std::string m;
    if (rec.osCode == 0)
        m = rec.severity > xbase::ES_WARNING ? "Error " : "Warning ";
    else
        m = "(DOS Error " + std::to_string(rec.osCode) + ") ";
    m += rec.subsystem.empty() ? std::string("???") : rec.subsystem;
    m += rec.subCode != 0 ? "/" + std::to_string(rec.subCode) : std::string("/???");
    if (!rec.description.empty())
        m += "  " + rec.description;
    if (!rec.fileName.empty())
        m += ": " + rec.fileName;
    else if (!rec.operation.empty())
        m += ": " + rec.operation;
    return m;
}

std::string valueInfo(const xbase::Value& v) {
    if (v.isText())
        return "\"" + v.str() + "\"";
    if (v.isDate())
        return xbase::dtoc(v.day());
    std::string s = xbase::displayText(v);
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? s : s.substr(first);
}

xbase::ErrorRecord recordOf(const std::exception& e) {
    if (const auto* engine = dynamic_cast<const xbase::Error*>(&e))
        return engine->record();
    xbase::ErrorRecord r;
    r.subsystem = "BASE";
    r.description = e.what();
    r.canDefault = true;
    return r;
}

std::string calledFromLine(const StackFrame& f) {
    return "   Called from: " + f.file + " => " + f.function + "(" + std::to_string(f.line) + ")";
}

std::string errorLogText(const xbase::ErrorRecord& rec, const ErrorLogFacts& facts) {
    std::vector<std::string> out;
    auto title = [&](const std::string& t) {
        if (!out.empty())
            out.emplace_back();
        out.push_back(t);
        out.push_back(std::string(t.size(), '='));
    };
    const std::string message = errorMessage(rec);

    title("Application");
    out.push_back("   Path and name: " + facts.programPath + " (" +
                  std::to_string(facts.programBits) + " bits)");
    std::string size = grouped(facts.programSize);
    if (size.size() < 9)
        size.insert(0, 9 - size.size(), ' ');
    out.push_back("   Size: " + size + " bytes");
    const long long secs = facts.fromStart.count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%02lld:%02lld:%02lld", secs / 3600, secs / 60 % 60,
                  secs % 60);
    out.push_back(std::string("   Time from start: ") + elapsed);
    out.push_back("   Error occurred at: " + facts.occurredAt);
    out.push_back("   Error description: " + message);
    if (!rec.args.empty()) {
        out.push_back("   Args:");
        for (size_t i = 0; i < rec.args.size(); ++i)
            out.push_back("     [" + num(static_cast<long long>(i + 1), 4) + "] = " +
                          static_cast<char>(rec.args[i].type()) + "   " + valueInfo(rec.args[i]));
    }

    title("Stack Calls");
    for (const auto& f : facts.stack)
        out.push_back(calledFromLine(f));

    title("System");
    char mhz[32];
    std::snprintf(mhz, sizeof mhz, "%.0f", facts.system.cpuMhz);
    out.push_back("   CPU type: " + facts.system.cpuName + " " + mhz + " Mhz");
    out.push_back("   Hardware memory: " +
                  std::to_string(facts.system.memoryBytes / (1024 * 1024) + 1) + " megs");
    out.push_back("   Free memory: " + std::to_string(facts.system.freeMemoryPercent) + "%");
    out.push_back("   Compiler version: " + facts.system.compiler);
    out.push_back("   Operating system: " + facts.system.os);
    out.push_back("   Total applications running: " + std::to_string(facts.system.tasks.size()));
    for (size_t i = 0; i < facts.system.tasks.size(); ++i)
        out.push_back("   " + num(static_cast<long long>(i + 1), 3) + " " + facts.system.tasks[i]);

    title("Variables in use");
    out.push_back("   Procedure     Type   Value");
    out.push_back("   ==========================");
    // The failed operation with its arguments, then the active calls.
    if (!rec.operation.empty() || !rec.args.empty()) {
        out.push_back("   " + (rec.operation.empty() ? std::string("???") : rec.operation));
        for (size_t i = 0; i < rec.args.size(); ++i)
            out.push_back("     Param " + num(static_cast<long long>(i + 1), 3) + ": " +
                          static_cast<char>(rec.args[i].type()) + "    " + valueInfo(rec.args[i]));
    }
    for (const auto& f : facts.stack)
        out.push_back("   " + f.function);

    title("Linked RDDs");
    for (const auto& d : facts.drivers)
        out.push_back("   " + d);

    title("DataBases in use");
    for (const auto& a : facts.areas) {
        out.push_back(num(a.number, 3) + " " + (a.current ? "=> " : "   ") + padRight(a.alias, 15) +
                      std::string(20, ' ') + "RddName: " + a.driver);
        out.push_back("     " + std::string(60, '='));
        out.push_back("     RecNo    RecCount    BOF   EOF");
        out.push_back("   " + num(a.recNo, 7) + "     " + num(a.recCount, 7) + "    " +
                      logical(a.bof) + "   " + logical(a.eof));
        out.push_back("     Indexes in use");
        for (const auto& i : a.indexes)
            out.push_back("       " + std::string(i.controlling ? "=> " : "   ") +
                          padRight(i.key, 35) + i.order);
        out.push_back("     Relations in use");
        for (const auto& r : a.relations)
            out.push_back("       TO " + r.expression + " INTO " + r.child);
    }

    title("Classes in use:");
    for (size_t i = 0; i < facts.classes.size(); ++i)
        out.push_back("   " + num(static_cast<long long>(i + 1), 3) + " " + facts.classes[i]);

    title("Memory Analysis");
    out.push_back("   " + std::to_string(facts.staticVariables) + " Static variables");
    out.push_back("   Dynamic memory consume:");
    out.push_back("      Actual  Value: " + std::to_string(facts.memoryActual) + " bytes");
    out.push_back("      Highest Value: " + std::to_string(facts.memoryHighest) + " bytes");

    std::string text;
    for (const auto& l : out)
        text += l + "\r\n";
    return text;
}

SystemFacts systemFacts() {
    SystemFacts s;
    {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        while (std::getline(in, line) && (s.cpuName.empty() || s.cpuMhz == 0)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
            if (line.starts_with("model name") && s.cpuName.empty())
                s.cpuName = value;
            else if (line.starts_with("cpu MHz") && s.cpuMhz == 0)
                s.cpuMhz = std::strtod(value.c_str(), nullptr);
        }
    }
    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
        s.memoryBytes = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
        const std::uint64_t avail = procKb("/proc/meminfo", "MemAvailable") * 1024;
        if (s.memoryBytes > 0)
            s.freeMemoryPercent = static_cast<int>(avail * 100 / s.memoryBytes);
    }
    s.compiler = std::string("GCC ") + __VERSION__ + ", Qt " + qVersion();
    struct utsname u {};
    if (::uname(&u) == 0)
        s.os = std::string(u.sysname) + " " + u.release + ", Build " + u.version;
    // The programs of this user.
    if (DIR* d = ::opendir("/proc")) {
        const uid_t me = ::getuid();
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            const std::string dir = std::string("/proc/") + e->d_name;
            struct stat st {};
            if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me)
                continue;
            const std::string comm = readFirstLine(dir + "/comm");
            if (!comm.empty())
                s.tasks.push_back(comm);
        }
        ::closedir(d);
    }
    return s;
}

std::vector<StackFrame> currentStack() {
    void* pcs[80];
    const int n = ::backtrace(pcs, 80);
    std::vector<StackFrame> frames;
    std::vector<std::string> modules;
    std::vector<std::uintptr_t> offsets;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        StackFrame f;
        std::string module;
        std::uintptr_t offset = 0;
        if (::dladdr(pcs[i], &info) != 0) {
            module = info.dli_fname ? info.dli_fname : "";
            f.function = demangle(info.dli_sname);
            // The call instruction, one byte before the return address.
            offset = reinterpret_cast<std::uintptr_t>(pcs[i]) - 1 -
                     reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        }
        f.file = baseName(module);
        frames.push_back(f);
        modules.push_back(module);
        offsets.push_back(offset);
    }
    // Source lines for the program's own frames.
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0) {
        self[len] = 0;
        std::vector<std::pair<std::uintptr_t, StackFrame*>> own;
        for (size_t i = 0; i < frames.size(); ++i)
            if (modules[i] == self || baseName(modules[i]) == baseName(self))
                own.emplace_back(offsets[i], &frames[i]);
        resolveLines(self, own);
    }
    // Start at the caller of raiseError (or of the handler when called directly).
    size_t start = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].function.find("xbase::raiseError") != std::string::npos)
            start = i + 1;
    if (start == 0)
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].function.find("bp::ErrorHandler::") != std::string::npos ||
                frames[i].function.find("bp::currentStack") != std::string::npos)
                start = i + 1;
    std::vector<StackFrame> out;
    for (size_t i = start; i < frames.size() && out.size() < 72; ++i) {
        if (frames[i].function.empty())
            frames[i].function = "???";
        out.push_back(frames[i]);
    }
    return out;
}

ErrorHandler::ErrorHandler(ErrorPrompt& prompt, const Clock& clock)
    : prompt_(prompt), clock_(clock), exit_(endProcess), startedMs_(clock.monotonicMs()) {}

ErrorHandler::~ErrorHandler() {
    if (installed_)
        xbase::setErrorHandler(std::move(previous_));
}

void ErrorHandler::install() {
    if (installed_)
        return;
    previous_ = xbase::setErrorHandler([this](const xbase::ErrorRecord& r) { return handle(r); });
    installed_ = true;
}

xbase::ErrorReply ErrorHandler::end(int code) {
    exit_(code);
    return {xbase::ErrorReply::Default, {}};
}

xbase::ErrorReply ErrorHandler::handle(const xbase::ErrorRecord& rec) {
    if (rec.genCode == xbase::EG_ZERODIV)
        return {xbase::ErrorReply::UseValue, xbase::Value::number(0)};
    const bool refusedOpen =
        rec.genCode == xbase::EG_OPEN && (rec.osCode == 32 || rec.osCode == 5) && rec.canDefault;
    const bool refusedAppend = rec.genCode == xbase::EG_APPENDLOCK && rec.canDefault;
    if (refusedOpen || refusedAppend) {
        if (setNetErr_)
            setNetErr_();
        return {xbase::ErrorReply::Default, {}};
    }
    if (active_) {
        // An error of the handler's own work goes to its stop box; any other
        // error while it is active ends the program at once.
        if (ownWork_)
            throw xbase::Error(rec);
        return end(1);
    }
    active_ = true;
    struct Reset {
        bool& a;
        bool& o;
        ~Reset() { a = o = false; }
    } reset{active_, ownWork_};
    return handleOthers(rec);
}

xbase::ErrorReply ErrorHandler::handleOthers(const xbase::ErrorRecord& rec) {
    int line = __LINE__;
    ErrorDialogRequest request;
    ErrorChoice choice = ErrorChoice::Quit;
    try {
        ownWork_ = true;
        line = __LINE__;
        const ErrorLogFacts facts = gatherFacts(rec);
        line = __LINE__;
        const std::string text = errorLogText(rec, facts);
        line = __LINE__;
        {
            std::ofstream log(logPath_, std::ios::binary | std::ios::trunc);
            log << text; // a log that cannot be written is skipped
        }
        line = __LINE__;
        request.message = errorMessage(rec);
        for (const auto& f : facts.stack)
            request.stack.push_back(calledFromLine(f));
        request.canRetry = rec.canRetry;
        request.canDefault = rec.canDefault;
        ownWork_ = false;
        line = __LINE__;
        choice = prompt_.ask(request);
    } catch (...) {
        std::string what;
        try {
            throw;
        } catch (const xbase::Error& e) {
            what = errorMessage(e.record());
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "Error ?\?\?/?\?\?";
        }
        ownWork_ = false;
        prompt_.stopBox(what + " from Errorsys, line:" + num(line, 3));
        return end(1);
    }
    switch (choice) {
    case ErrorChoice::Retry:
        if (mainLoopRunning_)
            return {xbase::ErrorReply::Retry, {}};
        return end(1); // during start-up a retry cannot help
    case ErrorChoice::Default:
        return {xbase::ErrorReply::Default, {}};
    case ErrorChoice::Quit:
        break;
    }
    return end(1);
}

ErrorLogFacts ErrorHandler::gatherFacts(const xbase::ErrorRecord&) {
    ErrorLogFacts f;
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0) {
        self[len] = 0;
        f.programPath = self;
        struct stat st {};
        if (::stat(self, &st) == 0)
            f.programSize = static_cast<std::uint64_t>(st.st_size);
    }
    f.programBits = static_cast<int>(sizeof(void*) * 8);
    f.fromStart = std::chrono::seconds((clock_.monotonicMs() - startedMs_) / 1000);
    const QDateTime now = clock_.now();
    const QDate day = now.date();
    f.occurredAt = xbase::dtoc(xbase::toDayNumber(day.year(), day.month(), day.day())) + " " +
                   now.time().toString(QStringLiteral("HH:mm:ss")).toStdString();
    f.stack = currentStack();
    f.system = system_ ? system_() : systemFacts();
    if (areas_)
        f.areas = areas_();
    if (classes_)
        f.classes = classes_();
    f.staticVariables = Settings::variableNames().size() + 2; // with CUSER, CTRUSTEE
    f.memoryActual = procKb("/proc/self/status", "VmRSS") * 1024;
    f.memoryHighest = procKb("/proc/self/status", "VmHWM") * 1024;
    return f;
}

} // namespace bp
