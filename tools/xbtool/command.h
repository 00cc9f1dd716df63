#pragma once
// Subcommands of xbtool. Each lives in its own file and registers itself:
//
//   static int run(const std::vector<std::string>& args, std::ostream& out,
//                  std::ostream& err);
//   XBTOOL_COMMAND(eval, "eval TABLE EXPRESSION", "evaluates ...", run)
//
// run gets the arguments after the subcommand's name and returns the exit code.

#include "xbase/workspace.h"

#include <ostream>
#include <string>
#include <vector>

namespace xbtool {

using Run = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct Command {
    std::string name;
    std::string usage;
    std::string help;
    Run run = nullptr;
};

/// All registered subcommands, in name order.
std::vector<Command>& commands();

struct Registrar {
    explicit Registrar(Command c);
};

/// Key compiler used when a subcommand needs to evaluate an index key; a
/// subcommand that brings the expression language may install one.
xbase::KeyCompiler& keyCompiler();

/// A key function for expr over the area: the installed compiler, else the
/// engine's own for plain field lists. Empty when neither can.
xbase::KeyFunction compileKey(const std::string& expr, const xbase::WorkArea& area);

} // namespace xbtool

#define XBTOOL_COMMAND(id, usage, help, fn)                                                        \
    static const ::xbtool::Registrar xbtoolRegistrar_##id(::xbtool::Command{#id, usage, help, fn})
