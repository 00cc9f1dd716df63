// The facts of this process and machine that the error log shows, as Linux
// gives them: /proc, sysinfo, uname, the call stack and addr2line.
#include "errorhandler.h"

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
#include <fstream>
#include <memory>

namespace bp {

namespace {

// Turns a mangled symbol into readable form with the C++ ABI demangler. Null gives an empty
// string. A name the demangler refuses (status not 0) comes back unchanged, so plain C names pass
// through. The returned buffer is released with std::free.
std::string demangle(const char* name) {
    if (!name)
        return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}

// Keeps the part after the last '/', or the whole string when there is none: "/usr/lib/libc.so.6"
// gives "libc.so.6".
std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file that cannot be opened gives an empty string.
std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A "Key: value" field of /proc/self/status or /proc/meminfo, in kB.
std::uint64_t procKb(const char* file, const std::string& key) {
    // The first line that starts with the key and a colon wins. strtoull skips the spaces after
    // the colon and stops at " kB", so "VmRSS:    1234 kB" gives 1234. A missing file or key gives
    // 0.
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
    // With no addresses or no tool, the frames keep what dladdr gave them.
    if (at.empty() || !QFileInfo(tool).isExecutable())
        return;
    // -C demangles, -f prints function names, -i adds inlined frames, and -a prints each address
    // before its lines. All addresses go to one run of the tool.
    QStringList args{QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("-i"),
                     QStringLiteral("-a"), QStringLiteral("-e"), QString::fromStdString(module)};
    for (const auto& [addr, frame] : at)
        args << QStringLiteral("0x") + QString::number(static_cast<qulonglong>(addr), 16);
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(tool, args);
    // Waits with no time limit. A failed start or a crash of the tool leaves every frame
    // unchanged.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return;
    std::vector<std::string> lines;
    for (const QByteArray& l : p.readAllStandardOutput().split('\n')) {
        std::string line = l.toStdString();
        // Trailing CRs and empty lines are dropped, so the block walk below sees only real output
        // lines.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    // Per address: "0x..." then function/location pairs, the outermost last.
    size_t next = 0;
    for (const auto& [addr, frame] : at) {
        // Each address is paired with the next "0x" block in order, so the blocks must come back
        // in the order the addresses were passed.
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
            // Cuts " (discriminator N)" so that atoi reads only the line number.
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

} // namespace

SystemFacts systemFacts() {
    SystemFacts s;
    {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        // Reading stops once both values are found, so only the first processor's entries count.
        while (std::getline(in, line) && (s.cpuName.empty() || s.cpuMhz == 0)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            // The value starts two characters after the colon, skipping ": ". A line that ends at
            // the colon gives an empty value.
            const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
            if (line.starts_with("model name") && s.cpuName.empty())
                s.cpuName = value;
            else if (line.starts_with("cpu MHz") && s.cpuMhz == 0)
                s.cpuMhz = std::strtod(value.c_str(), nullptr);
        }
    }
    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
        // totalram is counted in units of mem_unit bytes.
        s.memoryBytes = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
        const std::uint64_t avail = procKb("/proc/meminfo", "MemAvailable") * 1024;
        // Available memory is a whole percentage of the total: 2 GiB available of 8 GiB gives 25.
        // A zero total, or no MemAvailable line, leaves 0.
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
            // Only /proc entries whose name starts with a digit are processes.
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            const std::string dir = std::string("/proc/") + e->d_name;
            struct stat st {};
            // A process belongs to this user when its /proc directory is owned by the real user
            // id.
            if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me)
                continue;
            // A process that ended during the scan gives an empty name and is skipped.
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
    // Collects at most 80 return addresses, innermost first.
    const int n = ::backtrace(pcs, 80);
    std::vector<StackFrame> frames;
    std::vector<std::string> modules;
    std::vector<std::uintptr_t> offsets;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        StackFrame f;
        std::string module;
        std::uintptr_t offset = 0;
        // A frame that dladdr cannot place keeps an empty module and function and offset 0.
        if (::dladdr(pcs[i], &info) != 0) {
            module = info.dli_fname ? info.dli_fname : "";
            f.function = demangle(info.dli_sname);
            // The call instruction, one byte before the return address.
            offset = reinterpret_cast<std::uintptr_t>(pcs[i]) - 1 -
                     reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        }
        // The file at first shows the module name. resolveLines replaces it with the source file
        // for the frames it resolves.
        f.file = baseName(module);
        frames.push_back(f);
        modules.push_back(module);
        offsets.push_back(offset);
    }
    // Source lines for the program's own frames.
    char self[4096];
    // readlink does not add a terminator. One byte is kept free for it, and it is set at len.
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0) {
        self[len] = 0;
        std::vector<std::pair<std::uintptr_t, StackFrame*>> own;
        // Frames count as the program's own when their module matches the program by full path or
        // by base name.
        for (size_t i = 0; i < frames.size(); ++i)
            if (modules[i] == self || baseName(modules[i]) == baseName(self))
                own.emplace_back(offsets[i], &frames[i]);
        resolveLines(self, own);
    }
    // Start at the caller of raiseError (or of the handler when called directly).
    size_t start = 0;
    // The start goes just past the last raiseError frame found.
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].function.find("xbase::raiseError") != std::string::npos)
            start = i + 1;
    // Without raiseError, the frames of the handler and of this function are skipped, again up to
    // the last one found.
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

void processFacts(ErrorLogFacts& f) {
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0) {
        self[len] = 0;
        f.programPath = self;
        struct stat st {};
        if (::stat(self, &st) == 0)
            f.programSize = static_cast<std::uint64_t>(st.st_size);
    }
    // The word width comes from the pointer size: 8 bytes gives 64.
    f.programBits = static_cast<int>(sizeof(void*) * 8);
    f.memoryActual = procKb("/proc/self/status", "VmRSS") * 1024;
    // VmHWM is the highest resident size so far. Both values are 0 when the field is missing.
    f.memoryHighest = procKb("/proc/self/status", "VmHWM") * 1024;
}

} // namespace bp
