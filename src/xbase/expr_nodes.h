#pragma once
// Inside of the expression evaluator: the node tree, evaluation context and
// error helpers shared by the compiler and the built-in functions.

#include "expr.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::detail {

/// Longest text an operation may build (guards SPACE(1e12) and the like).
inline constexpr std::size_t kMaxText = 1u << 20;

struct Ctx {
    const Environment& env;
    /// Stands for the selected area (a key over the engine's record, or the
    /// area of alias->(...)); nullptr means the workspace's selected area.
    const WorkArea* area = nullptr;
};

inline const WorkArea* selectedArea(const Ctx& c) {
    return c.area ? c.area : c.env.selectedArea();
}

class Node {
public:
    virtual ~Node() = default;
    virtual void eval(Ctx& c, Value& out) const = 0;
    /// Appends the value's bytes to `out` when it is text that can be had
    /// without building a Value; false (and `out` untouched) otherwise.
    virtual bool appendText(Ctx&, std::string&) const { return false; }
    /// The stored bytes when the node is a field of type `type` that can be
    /// read without error; false otherwise.
    virtual bool rawField(Ctx&, char /*type*/, std::string_view&) const { return false; }
    int height = 1;
};
using NodePtr = std::unique_ptr<Node>;

/// v limited to [lo, hi], NaN as 0: safe to convert to an integer.
inline double bounded(double v, double lo, double hi) {
    if (!(v == v))
        return 0;
    return v < lo ? lo : (v > hi ? hi : v);
}

ErrorRecord makeError(int genCode, int subCode, std::string description, std::string operation,
                      std::vector<Value> args, bool canRetry, bool canDefault);

enum class Next { Retry, Done };
/// Raises the error; Retry when the handler asked for it and it is offered,
/// otherwise `out` holds the result to go on with. Throws Error when the
/// handler's answer does not settle it.
Next settle(const ErrorRecord& rec, Value& out, const Value& dflt);

/// The empty value of a type letter: "" for C, 0 for N, empty date, .F.
Value emptyOf(char type);

/// Built-in functions.
using BuiltinFn = void (*)(Ctx& c, Value* args, int argc, Value& out);
struct Builtin {
    const char* name;
    const char* signature; // one letter per argument: C N D L X, lower case optional
    char result;           // result type letter, for defaults
    BuiltinFn fn;
};
/// By exact name, then by a unique prefix of at least four letters; nullptr.
const Builtin* findBuiltin(std::string_view upperName);

/// Text of a value for PADx and the like: numbers trimmed STR, dates DTOC.
std::string asText(const Value& v);

} // namespace xbase::detail
