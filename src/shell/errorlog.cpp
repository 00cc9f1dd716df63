// The text of the error log and its parts.
#include "errorhandler.h"

#include "xbase/dates.h"
#include "xbase/format.h"

#include <cstdio>
#include <sstream>

namespace bp {

namespace {

// Right-aligns to width and never cuts: num(7, 3) gives "  7", and num(12345, 3) gives "12345".
std::string num(long long v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

// Left-aligns to width. A longer string is left as it is.
std::string padRight(std::string s, size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// 1234567 -> "1,234,567"
std::string grouped(std::uint64_t v) {
    // A comma goes before each digit that has a multiple of three digits after it. For 1234567
    // (seven digits), commas go before index 1 (six left) and index 4 (three left).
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

} // namespace

std::string errorMessage(const xbase::ErrorRecord& rec) {
    std::string m;
    // A non-zero OS code gives the "(DOS Error n)" prefix. Otherwise a severity above warning
    // gives "Error", and anything else gives "Warning".
    if (rec.osCode == 0)
        m = rec.severity > xbase::ES_WARNING ? "Error " : "Warning ";
    else
        m = "(DOS Error " + std::to_string(rec.osCode) + ") ";
    m += rec.subsystem.empty() ? std::string("???") : rec.subsystem;
    m += rec.subCode != 0 ? "/" + std::to_string(rec.subCode) : std::string("/???");
    if (!rec.description.empty())
        m += "  " + rec.description;
    // The file name is preferred to the operation. For example, subsystem DBFNTX, sub-code 1001,
    // description "Open error" and file "a.dbf" give "Error DBFNTX/1001  Open error: a.dbf".
    if (!rec.fileName.empty())
        m += ": " + rec.fileName;
    else if (!rec.operation.empty())
        m += ": " + rec.operation;
    return m;
}

std::string valueInfo(const xbase::Value& v) {
    // Text is quoted and dates go through dtoc. Other values use their display text with leading
    // blanks removed, and an all-blank text stays as it is.
    if (v.isText())
        return "\"" + v.str() + "\"";
    if (v.isDate())
        return xbase::dtoc(v.day());
    std::string s = xbase::displayText(v);
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? s : s.substr(first);
}

std::string calledFromLine(const StackFrame& f) {
    return "   Called from: " + f.file + " => " + f.function + "(" + std::to_string(f.line) + ")";
}

std::string errorLogText(const xbase::ErrorRecord& rec, const ErrorLogFacts& facts) {
    std::vector<std::string> out;
    // Every title except the first gets a blank line before it, and each title is underlined with
    // as many '=' as it has characters.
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
    // The grouped size is right-aligned to nine characters.
    if (size.size() < 9)
        size.insert(0, 9 - size.size(), ' ');
    out.push_back("   Size: " + size + " bytes");
    const long long secs = facts.fromStart.count();
    char elapsed[32];
    // Hours do not wrap: 3725 seconds gives "01:02:05".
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
    // Megabytes are whole MiB plus one, so exactly 8 GiB shows 8193.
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
        // The current area is marked with "=> ", and the alias is padded to 15 characters.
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
    // Every line, including the last, ends in CRLF.
    for (const auto& l : out)
        text += l + "\r\n";
    return text;
}

} // namespace bp
