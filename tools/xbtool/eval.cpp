// xbtool eval DIR EXPRESSION [--use TABLE[:ALIAS]] ... [--goto ALIAS:RECNO] ...
//                            [--var NAME=TEXT] ...
// Opens tables of a directory, positions them and prints the value of an
// expression: text as its bytes, numbers as STR would, dates as DTOS.
// Also gives the other subcommands (verify) the expression language for keys.
#include "command.h"

#include "xbase/expr.h"
#include "xbase/format.h"

#include <cstdlib>

namespace {

// Keys compiled outside eval see no workspace, only the area they are for.
xbase::Environment& keyEnvironment() {
    static xbase::Environment env;
    return env;
}

// Runs during static initialization and stores a key compiler in xbtool::keyCompiler(), so
// compileKey (used by verify) tries this expression language before its simple fallback; because
// keyCompiler() is a function-local static, this works whichever file is initialized first.
const bool keyCompilerInstalled = [] {
    xbtool::keyCompiler() = xbase::makeKeyCompiler(keyEnvironment());
    return true;
}();

// Splits at the last sep and fails when sep is missing, first or last, so both halves are
// non-empty: "CUST:C:X" gives "CUST:C" and "X", while ":X" and "CUST:" are rejected.
bool splitAt(const std::string& s, char sep, std::string& left, std::string& right) {
    const size_t p = s.rfind(sep);
    if (p == std::string::npos || p == 0 || p + 1 == s.size())
        return false;
    left = s.substr(0, p);
    right = s.substr(p + 1);
    return true;
}

int eval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage = "usage: xbtool eval DIR EXPRESSION [--use TABLE[:ALIAS]]... "
                        "[--goto ALIAS:RECNO]... [--var NAME=TEXT]...\n";
    if (args.size() < 2) {
        err << usage;
        return 2;
    }
    const std::string dir = args[0];
    const std::string& text = args[1];
    xbase::Workspace ws;
    xbase::Environment env(&ws);
    xbase::installKeyCompiler(ws, env);

    // Options come in name/value pairs and are applied in order, so a --goto must follow the --use
    // that opened its alias; an option with no value prints usage and exits 2.
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            err << usage;
            return 2;
        }
        const std::string& opt = args[i];
        const std::string& val = args[i + 1];
        std::string left, right;
        if (opt == "--use") {
            std::string table = val, alias;
            if (splitAt(val, ':', left, right)) {
                table = left;
                alias = right;
            }
            // Without a colon the alias stays empty; the table path is DIR joined to TABLE with a
            // slash.
            if (!ws.use(dir + "/" + table, alias, xbase::OpenMode::Shared)) {
                err << "xbtool: " << table << " is in exclusive use\n";
                return 1;
            }
        } else if (opt == "--goto") {
            if (!splitAt(val, ':', left, right)) {
                err << usage;
                return 2;
            }
            // The area is looked up by alias through the environment, so an alias never opened
            // makes this null and the goto fails.
            xbase::WorkArea* a = env.findArea(left);
            char* end = nullptr;
            // Base 10 with the end pointer checked, so trailing characters such as "12x" are
            // rejected; splitAt has already ensured the number text is non-empty.
            const unsigned long recno = std::strtoul(right.c_str(), &end, 10);
            if (!a || !end || *end) {
                err << "xbtool: cannot go to " << val << "\n";
                return 2;
            }
            a->go(static_cast<std::uint32_t>(recno));
        } else if (opt == "--var") {
            const size_t eq = val.find('=');
            if (eq == std::string::npos || eq == 0) {
                err << usage;
                return 2;
            }
            // The name is the text before the first '=' and the value is everything after it, so
            // "A=x=y" sets A to "x=y" and "A=" sets A to empty text.
            env.variables().set(val.substr(0, eq), xbase::Value::text(val.substr(eq + 1)));
        } else {
            err << usage;
            return 2;
        }
    }
    // Evaluated only after all options, so it sees the final positions and variables; any
    // xbase::Error thrown here is caught in main, which prints it and returns 1.
    const xbase::Value v = xbase::evaluate(text, env);
    out << xbase::displayText(v) << "\n";
    return 0;
}

} // namespace

XBTOOL_COMMAND(eval,
               "eval DIR EXPRESSION [--use TABLE[:ALIAS]]... [--goto ALIAS:RECNO]... "
               "[--var NAME=TEXT]...",
               "opens the tables of DIR (the last one opened is selected), moves them to the "
               "given records and prints the expression's value: text as its bytes, numbers "
               "as STR gives them, dates as DTOS",
               eval);
