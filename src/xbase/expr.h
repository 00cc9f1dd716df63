#pragma once
// The expression language of the dBASE family: stored keys, layout values,
// report columns and settings expressions are compiled once into an evaluator
// tree and evaluated many times.
//
// Names of fields, variables and functions are case-insensitive. A bare name
// is a field of the selected area when that area has it, otherwise a
// variable. Text is code page 874 bytes.
//
// Errors go through raiseError (error.h) with the record filled; what the
// handler answers decides what happens next:
//   - syntax error (EG_SYNTAX), wrong argument count: no retry, no default;
//     UseValue makes the whole expression that constant value.
//   - unknown function (EG_NOFUNC): Retry compiles again (so a handler may
//     register it); UseValue makes the whole expression that constant.
//   - unknown variable or field (EG_NOVAR, EG_NOFIELD), alias not open
//     (EG_NOALIAS): Retry looks again; Default gives an empty text "".
//   - array index out of range (EG_BOUND): Default gives NIL.
//   - wrong types for an operator or function (EG_ARG): Default gives the
//     empty value of the operation's result type ("", 0, empty date, .F.).
//   - division (or modulus) by zero (EG_ZERODIV): the handler's value, 0
//     when it answers Default.
// Any other answer (Retry where it is not offered, Default where it is not
// offered) throws xbase::Error: the operation does not continue.

#include "environment.h"
#include "error.h"
#include "value.h"
#include "workspace.h"

#include <memory>
#include <string>
#include <string_view>

namespace xbase {

namespace detail {
class Node;
}

/// A compiled expression. Cheap to copy (the tree is shared and immutable).
class Expression {
public:
    /// An empty expression evaluates to NIL.
    Expression() = default;

    /// Compiles `text`. Errors go to the handler as described above; when it
    /// does not settle them, xbase::Error is thrown.
    static Expression compile(std::string_view text, Environment& env);

    /// Compiles a key expression for `area`: bare names and `alias->field`
    /// naming the area's own fields are resolved to field indexes now and
    /// read from the area passed to evalIn().
    static Expression compileFor(std::string_view text, Environment& env, const WorkArea& area);

    Value eval() const;
    void eval(Value& out) const;
    /// Evaluates with `area` standing for the selected area (a key over the
    /// record the engine is looking at).
    void evalIn(const WorkArea& area, Value& out) const;

    const std::string& text() const { return text_; }
    bool empty() const { return !root_; }

private:
    std::shared_ptr<const detail::Node> root_;
    Environment* env_ = nullptr;
    std::string text_;
};

/// Compiles and evaluates once.
Value evaluate(std::string_view text, Environment& env);

/// TYPE(): the type letter of an expression's value without reaching the
/// error handler: "C", "N", "D", "L", "M", "A" for an array variable's name;
/// "U" when a name is unknown or it
/// cannot be evaluated, "UE" for a syntax error, "UI" for an unknown function.
std::string typeOf(std::string_view text, Environment& env);

/// A key compiler for Workspace::setKeyCompiler (uses compileFor). The
/// environment must outlive the workspace's use of it.
KeyCompiler makeKeyCompiler(Environment& env);
/// Installs makeKeyCompiler(env) on the environment's workspace (or `ws`).
void installKeyCompiler(Workspace& ws, Environment& env);

} // namespace xbase
