// xbtool: looks at the plant's table and index files.
#include "command.h"

#include "xbase/error.h"
#include "xbase/simplekey.h"

#include <algorithm>
#include <iostream>

namespace xbtool {

// Filled by Registrar objects during static initialization; the function-local static exists
// before its first use whatever the initialization order.
std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

Registrar::Registrar(Command c) {
    auto& all = commands();
    all.push_back(std::move(c));
    // Re-sorted after each insertion, so usage lists commands by name regardless of the order in
    // which files register.
    std::sort(all.begin(), all.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

xbase::KeyCompiler& keyCompiler() {
    static xbase::KeyCompiler c;
    return c;
}

// An xbase::Error from the installed compiler, or an empty result, falls back to
// simpleKeyFunction; the returned function may still be empty, and callers must check it.
xbase::KeyFunction compileKey(const std::string& expr, const xbase::WorkArea& area) {
    xbase::KeyFunction k;
    if (keyCompiler()) {
        try {
            k = keyCompiler()(expr, area);
        } catch (const xbase::Error&) {
        }
    }
    return k ? k : xbase::simpleKeyFunction(expr, area);
}

} // namespace xbtool

namespace {
void usage(std::ostream& os) {
    os << "usage: xbtool COMMAND ARGS...\n";
    for (const auto& c : xbtool::commands())
        os << "  xbtool " << c.usage << "\n      " << c.help << "\n";
}
} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // With no arguments, usage goes to stderr with exit 2; an explicit help request goes to stdout
    // with exit 0.
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? 2 : 0;
    }
    for (const auto& c : xbtool::commands()) {
        if (c.name == args[0]) {
            // The command name is dropped so the command receives only its own arguments.
            args.erase(args.begin());
            try {
                return c.run(args, std::cout, std::cerr);
            } catch (const xbase::Error& e) {
                std::cerr << "xbtool: " << e.what() << "\n";
                return 1;
            }
        }
    }
    std::cerr << "xbtool: unknown command '" << args[0] << "'\n";
    usage(std::cerr);
    return 2;
}
