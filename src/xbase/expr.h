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

#include "error.h"
#include "value.h"
#include "workspace.h"

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xbase {

/// Evaluated arguments of a function call.
using Args = std::span<const Value>;
using Function = std::function<Value(Args args)>;

/// Functions callable by name from expressions, beside the built-in ones.
/// A registered function takes precedence over a built-in of the same name.
class FunctionTable {
public:
    struct Entry {
        std::string name; // upper case
        int minArgs = 0;
        int maxArgs = 0; // -1: any number
        Function fn;
    };

    /// Adds or replaces a function. The argument count is checked when an
    /// expression calling it is compiled; types are the function's business
    /// (raise EG_ARG through raiseError, or throw xbase::Error).
    void add(std::string_view name, int minArgs, int maxArgs, Function fn);
    bool remove(std::string_view name);
    const Entry* find(std::string_view name) const;

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

/// Variables by name: plain values, arrays (elements from 1), live bindings
/// read at each evaluation, and providers asked for names not held here
/// (the session's settings globals and user, for example).
class VariableScope {
public:
    using Getter = std::function<Value()>;
    /// Sets `out` and answers true when the provider knows the name (given
    /// in upper case).
    using Provider = std::function<bool(std::string_view name, Value& out)>;

    void set(std::string_view name, Value v);
    void setArray(std::string_view name, std::vector<Value> elements);
    void bind(std::string_view name, Getter getter);
    void addProvider(Provider p);
    bool remove(std::string_view name);
    /// Removes every variable; providers stay.
    void clear();

    bool contains(std::string_view name) const;
    /// Value of a plain or bound variable or a provider's answer.
    bool lookup(std::string_view name, Value& out) const;
    /// The elements of an array variable; nullptr when there is none.
    std::vector<Value>* array(std::string_view name);
    const std::vector<Value>* array(std::string_view name) const;
    /// The stored value of a plain variable, for changing it in place.
    Value* find(std::string_view name);

private:
    struct Var {
        enum Kind { Plain, Array, Bound } kind = Plain;
        Value value;
        std::vector<Value> elements;
        Getter getter;
    };
    std::map<std::string, Var, std::less<>> vars_; // keys upper case
    std::vector<Provider> providers_;
};

/// Today and the time of day for DATE(), TIME() and SECONDS().
struct Now {
    DayNumber day = 0;
    double seconds = 0; // since midnight
};
using NowFunction = std::function<Now()>;

/// Where expressions find the open work areas: a Workspace normally; tests
/// and special callers may supply their own.
class AreaSource {
public:
    virtual ~AreaSource() = default;
    virtual WorkArea* selected() const = 0;
    /// By alias, case-insensitive; nullptr when not open.
    virtual WorkArea* area(std::string_view alias) const = 0;
};

/// What expressions see: the open work areas, the variables and the functions.
/// Expressions compiled against an environment keep a reference to it; it
/// must outlive them.
class Environment {
public:
    Environment();
    explicit Environment(Workspace* ws);
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    Workspace* workspace() const { return workspace_; }
    void setWorkspace(Workspace* ws) { workspace_ = ws; }
    /// Replaces the workspace as the source of work areas (nullptr: back to it).
    void setAreaSource(const AreaSource* src) { source_ = src; }
    WorkArea* selectedArea() const;
    WorkArea* findArea(std::string_view alias) const;
    VariableScope& variables() { return variables_; }
    const VariableScope& variables() const { return variables_; }
    FunctionTable& functions() { return functions_; }
    const FunctionTable& functions() const { return functions_; }

    /// The clock of DATE() and TIME(); the local system time by default.
    void setNow(NowFunction now) { now_ = std::move(now); }
    Now now() const;

    /// SET EXACT: with it on, "=" on texts ignores trailing blanks and
    /// compares whole texts; off (default), it compares up to the length of
    /// the right operand.
    void setExact(bool on) { exact_ = on; }
    bool exact() const { return exact_; }

private:
    Workspace* workspace_ = nullptr;
    const AreaSource* source_ = nullptr;
    VariableScope variables_;
    FunctionTable functions_;
    NowFunction now_;
    bool exact_ = false;
};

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
