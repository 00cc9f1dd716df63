#pragma once
// What expressions see (expr.h compiles and evaluates them): the functions
// callable by name, the variables, the open work areas and the clock of
// DATE() and TIME(). Names are case-insensitive; text is code page 874 bytes.

#include "value.h"
#include "workspace.h"

#include <functional>
#include <map>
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

} // namespace xbase
