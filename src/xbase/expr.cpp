/*
 * Compiles expression text into a tree of nodes and evaluates it. A one-token-lookahead lexer
 * feeds a recursive-descent parser, which builds Node objects; each node evaluates into a Value
 * out-parameter, given a Ctx that holds the environment and, optionally, an area standing for the
 * selected one. Every run-time or compile failure becomes an ErrorRecord that settle passes to the
 * handler. The handler's reply retries the step, substitutes a default or value, or ends in a
 * thrown Error. Concatenations go through ChainNode and appendText/rawField, which copy
 * character-field bytes straight from the record. Expression wraps a root with its environment,
 * and makeKeyCompiler turns key texts into evaluators for the workspace.
 */
#include "expr.h"
#include "text.h"

#include "dates.h"
#include "expr_nodes.h"
#include "format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xbase {

using namespace detail;

// --- errors -----------------------------------------------------------------

namespace detail {

// Every record built here belongs to subsystem "BASE" with severity ES_ERROR. canRetry and
// canDefault decide which of the handler's replies settle will honour.
ErrorRecord makeError(int genCode, int subCode, std::string description, std::string operation,
                      std::vector<Value> args, bool canRetry, bool canDefault) {
    ErrorRecord r;
    r.genCode = genCode;
    r.subsystem = "BASE";
    r.subCode = subCode;
    r.severity = ES_ERROR;
    r.description = std::move(description);
    r.operation = std::move(operation);
    r.args = std::move(args);
    r.canRetry = canRetry;
    r.canDefault = canDefault;
    return r;
}

// Turns the handler's reply into Next. Retry is honoured only when the record allows it, and the
// caller then loops to try the step again. Default stores dflt only when defaulting is allowed.
// UseValue always stores the handler's value. Any reply the record does not allow ends in throwing
// Error, so a caller never has to deal with a refused reply.
Next settle(const ErrorRecord& rec, Value& out, const Value& dflt) {
    const ErrorReply reply = raiseError(rec);
    switch (reply.kind) {
    case ErrorReply::Retry:
        if (rec.canRetry)
            return Next::Retry;
        break;
    case ErrorReply::Default:
        if (rec.canDefault) {
            out = dflt;
            return Next::Done;
        }
        break;
    case ErrorReply::UseValue:
        out = reply.value;
        return Next::Done;
    }
    throw Error(rec);
}

// Gives the empty value for a result-type letter, used as the default when an error is settled.
// Any other letter gives Nil.
Value emptyOf(char type) {
    switch (type) {
    case 'C':
        return Value::text({});
    case 'N':
        return Value::number(0);
    case 'D':
        return Value::date(0);
    case 'L':
        return Value::logical(false);
    default:
        return {};
    }
}

} // namespace detail

// --- nodes ------------------------------------------------------------------

namespace {

// Gives the letter TYPE() reports for a value. Nil has no letter of its own and reports "U".
const char* typeName(const Value& v) {
    switch (v.type()) {
    case Type::Char:
        return "C";
    case Type::Memo:
        return "M";
    case Type::Numeric:
        return "N";
    case Type::Date:
        return "D";
    case Type::Logical:
        return "L";
    case Type::Nil:
        break;
    }
    return "U";
}

int decOf(const Value& v) {
    return defaultDecimals(v);
}

// Looks up an open area by alias, the one standing for the selected area first.
const WorkArea* findArea(const Ctx& c, std::string_view alias) {
    // The context's area is checked first, so inside alias->(...) or a key evaluated for an area,
    // that area's own alias resolves without asking the environment.
    if (c.area && sameText(c.area->alias(), alias))
        return c.area;
    return c.env.findArea(alias);
}

// A field index remembered per node: checked by name before it is trusted, so
// a different table in the same place is looked up afresh.
struct FieldCache {
    // These members are mutable because resolve is called from const eval methods. Each node holds
    // its own cache, which is kept across evaluations of that node.
    mutable const WorkArea* area = nullptr;
    mutable int index = -1;

    // The remembered index is reused only for the same area object, and only while the field at
    // that index still carries the name. Otherwise the area is asked again and its answer is
    // remembered. A miss (-1) never passes the index >= 0 test, so it is looked up again on the
    // next call.
    int resolve(const WorkArea& a, std::string_view name) const {
        if (&a == area && index >= 0) {
            const auto& f = a.fields();
            // Field names are upper case, as the node's name is.
            if (index < static_cast<int>(f.size()) && f[static_cast<size_t>(index)].name == name)
                return index;
        }
        area = &a;
        index = a.fieldIndex(name);
        return index;
    }
    /// The stored bytes of field `name` of `a` when it exists with `type`.
    bool raw(const WorkArea* a, std::string_view name, char type, std::string_view& out) const {
        if (!a)
            return false;
        // This fails for a missing field or a different type, which sends the caller back to
        // normal evaluation.
        const int idx = resolve(*a, name);
        if (idx < 0 || a->fields()[static_cast<size_t>(idx)].type != type)
            return false;
        out = a->raw(idx);
        return true;
    }
};

// Concatenation straight from a character field's stored bytes.
bool appendRawText(const Node& n, Ctx& c, std::string& out) {
    // Only character fields are appended. False lets the caller evaluate the node normally
    // instead.
    std::string_view raw;
    if (!n.rawField(c, 'C', raw))
        return false;
    out += raw;
    return true;
}

class ConstNode final : public Node {
public:
    explicit ConstNode(Value v) : v_(std::move(v)) {}
    void eval(Ctx&, Value& out) const override { out = v_; }
    // Only character constants can be appended. Other constants answer false, so a chain applies
    // its operator to them instead.
    bool appendText(Ctx&, std::string& out) const override {
        if (v_.type() != Type::Char)
            return false;
        out += v_.str();
        return true;
    }
    const Value& value() const { return v_; }

private:
    Value v_;
};

// A bare name: a field of the selected area, otherwise a variable.
class NameNode final : public Node {
public:
    explicit NameNode(std::string upperName) : name_(std::move(upperName)) {}
    // A field of the selected area wins over a variable with the same name. When neither exists,
    // the error allows retry, and the loop then looks both up again; it also allows a default,
    // which makes the result empty text.
    void eval(Ctx& c, Value& out) const override {
        for (;;) {
            if (const WorkArea* a = selectedArea(c)) {
                const int idx = cache_.resolve(*a, name_);
                if (idx >= 0) {
                    out = a->get(idx);
                    return;
                }
            }
            if (c.env.variables().lookup(name_, out))
                return;
            if (settle(makeError(EG_NOVAR, 1003, "Variable does not exist", name_, {}, true, true),
                       out, Value::text({})) == Next::Done)
                return;
        }
    }
    bool rawField(Ctx& c, char type, std::string_view& raw) const override {
        return cache_.raw(selectedArea(c), name_, type, raw);
    }
    bool appendText(Ctx& c, std::string& out) const override {
        return appendRawText(*this, c, out);
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    FieldCache cache_;
};

// A variable only (M->name, MEMVAR->name).
class VarNode final : public Node {
public:
    explicit VarNode(std::string upperName) : name_(std::move(upperName)) {}
    // Fields are never consulted here, so a variable is found even when the selected area has a
    // field with the same name.
    void eval(Ctx& c, Value& out) const override {
        for (;;) {
            if (c.env.variables().lookup(name_, out))
                return;
            if (settle(makeError(EG_NOVAR, 1003, "Variable does not exist", name_, {}, true, true),
                       out, Value::text({})) == Next::Done)
                return;
        }
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// alias->field; an empty alias is FIELD->name (the selected area).
class FieldNode final : public Node {
public:
    FieldNode(std::string upperAlias, std::string upperField)
        : alias_(std::move(upperAlias)), field_(std::move(upperField)) {}
    // An empty alias means the selected area. A missing alias and a missing field each go through
    // settle, and a Retry reply loops to look both up again. The error names the field as
    // ALIAS->FIELD, using the area's own alias for FIELD->.
    void eval(Ctx& c, Value& out) const override {
        for (;;) {
            const WorkArea* a = alias_.empty() ? selectedArea(c) : findArea(c, alias_);
            if (!a) {
                if (settle(
                        makeError(EG_NOALIAS, 1002, "Alias does not exist", alias_, {}, true, true),
                        out, Value::text({})) == Next::Done)
                    return;
                continue;
            }
            const int idx = cache_.resolve(*a, field_);
            if (idx >= 0) {
                out = a->get(idx);
                return;
            }
            if (settle(makeError(EG_NOFIELD, 1003, "Field does not exist",
                                 (alias_.empty() ? a->alias() : alias_) + "->" + field_, {}, true,
                                 true),
                       out, Value::text({})) == Next::Done)
                return;
        }
    }
    bool rawField(Ctx& c, char type, std::string_view& raw) const override {
        return cache_.raw(alias_.empty() ? selectedArea(c) : findArea(c, alias_), field_, type,
                          raw);
    }
    bool appendText(Ctx& c, std::string& out) const override {
        return appendRawText(*this, c, out);
    }

private:
    std::string alias_, field_;
    FieldCache cache_;
};

// A field of the area a key is compiled for, by index; without such an area
// at evaluation it behaves as a bare name.
class BoundFieldNode final : public Node {
public:
    BoundFieldNode(int idx, char type, std::string upperName)
        : idx_(idx), type_(type), byName_(std::move(upperName)) {}
    // When c.area is set, as for a key evaluated for an area, the field is read by the index found
    // at compile time and no name is checked. That area must therefore have the layout the key was
    // compiled for. Without an area, the embedded NameNode looks the name up.
    void eval(Ctx& c, Value& out) const override {
        if (c.area)
            out = c.area->get(idx_);
        else
            byName_.eval(c, out);
    }
    bool rawField(Ctx& c, char type, std::string_view& raw) const override {
        if (!c.area)
            return byName_.rawField(c, type, raw);
        // A type mismatch refuses raw access. A numeric field in a concatenation then goes through
        // eval and applyBinary.
        if (type_ != type)
            return false;
        raw = c.area->raw(idx_);
        return true;
    }
    bool appendText(Ctx& c, std::string& out) const override {
        std::string_view raw;
        if (!rawField(c, 'C', raw))
            return false;
        out += raw;
        return true;
    }

private:
    int idx_;
    char type_;
    NameNode byName_;
};

// DTOS of a date field: the stored bytes are already YYYYMMDD when valid.
class DtosFieldNode final : public Node {
public:
    explicit DtosFieldNode(NodePtr field) : field_(std::move(field)) { height = 2; }
    // The stored bytes are tried first. When they are not a valid stored date, the field is
    // evaluated and formatted with dtos; a value that is not a date settles an argument error
    // whose default is empty text.
    void eval(Ctx& c, Value& out) const override {
        out.setText({});
        if (!appendText(c, out.str())) {
            Value d;
            field_->eval(c, d);
            if (d.isDate()) {
                out.setText(dtos(d.day()));
            } else {
                settle(makeError(EG_ARG, 0, "Argument error", "DTOS", {d}, false, true), out,
                       Value::text({}));
            }
        }
    }
    // A blank date of eight spaces is appended as it is. Any other value must be eight digits that
    // toDayNumber turns into a nonzero day; otherwise false sends eval to the formatting path.
    bool appendText(Ctx& c, std::string& out) const override {
        std::string_view raw;
        if (!field_->rawField(c, 'D', raw) || raw.size() != 8)
            return false;
        if (raw != "        ") {
            int ymd[3] = {0, 0, 0};
            const int widths[3] = {4, 2, 2};
            size_t k = 0;
            for (int part = 0; part < 3; ++part)
                for (int i = 0; i < widths[part]; ++i, ++k) {
                    if (raw[k] < '0' || raw[k] > '9')
                        return false;
                    ymd[part] = ymd[part] * 10 + (raw[k] - '0');
                }
            if (toDayNumber(ymd[0], ymd[1], ymd[2]) == 0)
                return false;
        }
        out += raw;
        return true;
    }

private:
    NodePtr field_;
};

// alias->(expression): the expression with that area standing for the selected one.
class AliasExprNode final : public Node {
public:
    AliasExprNode(std::string upperAlias, NodePtr inner)
        : alias_(std::move(upperAlias)), inner_(std::move(inner)) {
        height = inner_->height + 1;
    }
    // Only the area is swapped. The environment stays the same, so variables inside still resolve
    // as they do outside. A missing alias allows retry, which searches for the alias again.
    void eval(Ctx& c, Value& out) const override {
        for (;;) {
            const WorkArea* a = findArea(c, alias_);
            if (a) {
                Ctx inner{c.env, a};
                inner_->eval(inner, out);
                return;
            }
            if (settle(makeError(EG_NOALIAS, 1002, "Alias does not exist", alias_, {}, true, true),
                       out, Value::text({})) == Next::Done)
                return;
        }
    }

private:
    std::string alias_;
    NodePtr inner_;
};

class ElementNode final : public Node {
public:
    ElementNode(std::string upperName, NodePtr index)
        : name_(std::move(upperName)), index_(std::move(index)) {
        height = index_->height + 1;
    }
    // The index is evaluated once, before the loop, so a retry looks the array up again but keeps
    // the same index. The index is truncated and elements count from 1: an index of 2.9 reads
    // element 2. A non-numeric index is settled once, with Nil as the default and no retry. An
    // index out of range allows retry.
    void eval(Ctx& c, Value& out) const override {
        Value i;
        index_->eval(c, i);
        for (;;) {
            const std::vector<Value>* arr = c.env.variables().array(name_);
            if (!arr) {
                if (settle(
                        makeError(EG_NOVAR, 1003, "Variable does not exist", name_, {}, true, true),
                        out, Value::text({})) == Next::Done)
                    return;
                continue;
            }
            if (!i.isNumber()) {
                settle(makeError(EG_ARG, 1068, "Argument error", "array access", {i}, false, true),
                       out, Value());
                return;
            }
            const double n = std::trunc(i.num());
            if (n >= 1 && n <= static_cast<double>(arr->size())) {
                out = (*arr)[static_cast<size_t>(n) - 1];
                return;
            }
            if (settle(makeError(EG_BOUND, 1132, "Bound error", "array access", {i}, true, true),
                       out, Value()) == Next::Done)
                return;
        }
    }

private:
    std::string name_;
    NodePtr index_;
};

// LEN(name) of an array variable, otherwise of the value.
class LenNode final : public Node {
public:
    LenNode(std::string arrayName, NodePtr arg)
        : name_(std::move(arrayName)), arg_(std::move(arg)) {
        height = arg_->height + 1;
    }
    // name_ is set only when the argument was a bare name or M->name. Even then, a field of the
    // selected area with that name is measured instead of the array. Text lengths are byte counts,
    // and any other type is settled with 0 as the default.
    void eval(Ctx& c, Value& out) const override {
        if (!name_.empty()) {
            // A field of the selected area wins over an array of the same name.
            const WorkArea* a = selectedArea(c);
            const bool field = a && a->fieldIndex(name_) >= 0;
            if (!field)
                if (const std::vector<Value>* arr = c.env.variables().array(name_)) {
                    out.setNumber(static_cast<double>(arr->size()), -1, 0);
                    return;
                }
        }
        Value v;
        arg_->eval(c, v);
        if (v.isText()) {
            out.setNumber(static_cast<double>(v.str().size()), -1, 0);
            return;
        }
        settle(makeError(EG_ARG, 1111, "Argument error", "LEN", {v}, false, true), out,
               Value::number(0));
    }

private:
    std::string name_;
    NodePtr arg_;
};

// --- operators --------------------------------------------------------------

enum class Op { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, In };

// Gives the operator's text as it appears in error records.
const char* opText(Op op) {
    switch (op) {
    case Op::Add:
        return "+";
    case Op::Sub:
        return "-";
    case Op::Mul:
        return "*";
    case Op::Div:
        return "/";
    case Op::Mod:
        return "%";
    case Op::Pow:
        return "**";
    case Op::Eq:
        return "=";
    case Op::ExactEq:
        return "==";
    case Op::Ne:
        return "<>";
    case Op::Lt:
        return "<";
    case Op::Le:
        return "<=";
    case Op::Gt:
        return ">";
    case Op::Ge:
        return ">=";
    case Op::In:
        return "$";
    }
    return "?";
}

// Gives the error sub-code reported for each operator's argument errors.
int opSubCode(Op op) {
    switch (op) {
    case Op::Add:
        return 1081;
    case Op::Sub:
        return 1082;
    case Op::Mul:
        return 1083;
    case Op::Div:
        return 1084;
    case Op::Mod:
        return 1085;
    case Op::Pow:
        return 1088;
    case Op::Eq:
        return 1071;
    case Op::ExactEq:
        return 1070;
    case Op::Ne:
        return 1072;
    case Op::Lt:
        return 1073;
    case Op::Le:
        return 1074;
    case Op::Gt:
        return 1075;
    case Op::Ge:
        return 1076;
    case Op::In:
        return 1109;
    }
    return 0;
}

// Replaces l with the handler's value, or with the empty value of resultType, so l holds the
// operation's result as applyBinary expects.
void argError(Op op, Value& l, const Value& r, char resultType) {
    Value out;
    settle(makeError(EG_ARG, opSubCode(op), "Argument error", opText(op), {l, r}, false, true), out,
           emptyOf(resultType));
    l = std::move(out);
}

// Text comparison of the family: the sign of left against right. Not exact:
// only as many bytes as the right operand has count, and a right operand
// longer than the left compares greater. Exact (SET EXACT on): trailing
// blanks are ignored and lengths must agree.
int compareText(std::string_view l, std::string_view r, bool exact, bool forceExact) {
    // Examples when not exact: "ABCD" = "AB" is true, because only two bytes count; "AB" = "ABCD"
    // is false (-1); "X" = "" is true. With SET EXACT on, "AB " = "AB" is true after trimming.
    // "==" passes forceExact, which skips the trimming and needs equal lengths, so "AB " == "AB"
    // is false.
    if (exact && !forceExact) {
        while (l.size() > r.size() && l.back() == ' ')
            l.remove_suffix(1);
        while (r.size() > l.size() && r.back() == ' ')
            r.remove_suffix(1);
    }
    const size_t n = std::min(l.size(), r.size());
    const int c = n ? std::memcmp(l.data(), r.data(), n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (l.size() == r.size())
        return 0;
    if (exact || forceExact)
        return l.size() < r.size() ? -1 : 1;
    return r.size() > l.size() ? -1 : 0;
}

// Day numbers of 01/01/0001 and 31/12/9999: date arithmetic stays inside.
constexpr double kFirstDay = 1721426, kLastDay = 5373484;

// Applies a binary operator: `l` becomes the result.
void applyBinary(const Ctx& c, Op op, Value& l, const Value& r) {
    // Adding texts whose joined length would exceed kMaxText is an argument error. A memo on the
    // left is first turned into character text, so the result is character. Numbers keep the
    // larger number of decimals. For date plus number, the number is truncated and the day is kept
    // within the supported range. An empty date (day 0) stays empty on either side.
    switch (op) {
    case Op::Add:
        if (l.isText() && r.isText()) {
            if (l.str().size() + r.str().size() > kMaxText) {
                argError(op, l, r, 'C');
                return;
            }
            if (l.type() == Type::Memo)
                l = Value::text(std::move(l.str()));
            l.str() += r.str();
        } else if (l.isNumber() && r.isNumber()) {
            l.setNumber(l.num() + r.num(), -1, std::max(decOf(l), decOf(r)));
        } else if (l.isDate() && r.isNumber()) {
            if (l.day() > 0)
                l.setDate(static_cast<DayNumber>(
                    bounded(l.day() + std::trunc(r.num()), kFirstDay, kLastDay)));
        } else if (l.isNumber() && r.isDate()) {
            const double n = l.num();
            l.setDate(r.day() > 0 ? static_cast<DayNumber>(
                                        bounded(r.day() + std::trunc(n), kFirstDay, kLastDay))
                                  : 0);
        } else {
            argError(op, l, r, l.isDate() ? 'D' : (l.isNumber() ? 'N' : 'C'));
        }
        return;
    case Op::Sub:
        if (l.isText() && r.isText()) {
            if (l.str().size() + r.str().size() > kMaxText) {
                argError(op, l, r, 'C');
                return;
            }
            // Trailing blanks of the left move to the end.
            std::string s = std::move(l.str());
            // The left side's trailing blanks move to the end: "AB  " - "CD" gives "ABCD  ". An
            // all-blank left side gives npos + 1 = 0 here, so all its blanks move: "   " - "X"
            // gives "X   ".
            const size_t keep = s.find_last_not_of(' ') + 1;
            const size_t blanks = s.size() - keep;
            s.resize(keep);
            s += r.str();
            s.append(blanks, ' ');
            l = Value::text(std::move(s));
        } else if (l.isNumber() && r.isNumber()) {
            l.setNumber(l.num() - r.num(), -1, std::max(decOf(l), decOf(r)));
        } else if (l.isDate() && r.isNumber()) {
            if (l.day() > 0)
                l.setDate(static_cast<DayNumber>(
                    bounded(l.day() - std::trunc(r.num()), kFirstDay, kLastDay)));
        } else if (l.isDate() && r.isDate()) {
            // An empty date has no distance to anything.
            const double d = l.day() > 0 && r.day() > 0 ? double(l.day()) - double(r.day()) : 0.0;
            l.setNumber(d, -1, 0);
        } else {
            argError(op, l, r, l.isDate() ? 'D' : (l.isNumber() ? 'N' : 'C'));
        }
        return;
    case Op::Mul:
    case Op::Div:
    case Op::Mod:
    case Op::Pow: {
        if (!l.isNumber() || !r.isNumber()) {
            argError(op, l, r, 'N');
            return;
        }
        const double a = l.num(), b = r.num();
        // Division and modulus by zero are settled with 0 as the default. Without a handler,
        // raiseError itself answers 0.
        if ((op == Op::Div || op == Op::Mod) && b == 0) {
            Value out;
            settle(makeError(EG_ZERODIV, op == Op::Div ? 1340 : 1341, "Zero divisor", opText(op),
                             {l, r}, false, true),
                   out, Value::number(0));
            l = std::move(out);
            return;
        }
        switch (op) {
        case Op::Mul:
            // Decimals add up, capped at 15: 1.25 * 2.5 carries 2 + 1 = 3 decimals. Division
            // carries at least kDefaultDecimals. Power uses setNumber's defaults.
            l.setNumber(a * b, -1, std::min(decOf(l) + decOf(r), 15));
            break;
        case Op::Div:
            l.setNumber(a / b, -1, std::max({kDefaultDecimals, decOf(l), decOf(r)}));
            break;
        case Op::Mod:
            l.setNumber(std::fmod(a, b), -1, std::max(decOf(l), decOf(r)));
            break;
        default:
            l.setNumber(std::pow(a, b));
            break;
        }
        return;
    }
    case Op::In:
        if (l.isText() && r.isText()) {
            // An empty left operand is never contained, so "" $ "ABC" is false.
            const bool in = !l.str().empty() && r.str().find(l.str()) != std::string::npos;
            l.setLogical(in);
        } else {
            argError(op, l, r, 'L');
        }
        return;
    default:
        break;
    }

    // Comparisons.
    int cmp = 0;
    bool ok = true;
    if (l.isText() && r.isText()) {
        // "==" always compares exactly, whatever SET EXACT says.
        cmp = compareText(l.str(), r.str(), c.env.exact(), op == Op::ExactEq);
    } else if (l.isNumber() && r.isNumber()) {
        cmp = l.num() < r.num() ? -1 : (l.num() > r.num() ? 1 : 0);
    } else if (l.isDate() && r.isDate()) {
        cmp = l.day() < r.day() ? -1 : (l.day() > r.day() ? 1 : 0);
    } else if (l.isLogical() && r.isLogical()) {
        // False orders before true.
        cmp = int(l.boolean()) - int(r.boolean());
    } else if ((l.isNil() || r.isNil()) && (op == Op::Eq || op == Op::ExactEq || op == Op::Ne)) {
        cmp = l.isNil() && r.isNil() ? 0 : 1;
    } else {
        ok = false;
    }
    if (!ok) {
        argError(op, l, r, 'L');
        return;
    }
    bool res = false;
    switch (op) {
    case Op::Eq:
    case Op::ExactEq:
        res = cmp == 0;
        break;
    case Op::Ne:
        res = cmp != 0;
        break;
    case Op::Lt:
        res = cmp < 0;
        break;
    case Op::Le:
        res = cmp <= 0;
        break;
    case Op::Gt:
        res = cmp > 0;
        break;
    case Op::Ge:
        res = cmp >= 0;
        break;
    default:
        break;
    }
    l.setLogical(res);
}

class BinaryNode final : public Node {
public:
    BinaryNode(Op op, NodePtr l, NodePtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {
        height = std::max(l_->height, r_->height) + 1;
    }
    // Both sides are always evaluated. The left value goes into out, which becomes the result.
    void eval(Ctx& c, Value& out) const override {
        l_->eval(c, out);
        Value r;
        r_->eval(c, r);
        applyBinary(c, op_, out, r);
    }

private:
    Op op_;
    NodePtr l_, r_;
};

// a + b - c + ... kept flat, so that long concatenations neither nest deeply
// nor copy: text parts are appended in place, fields straight from the record.
class ChainNode final : public Node {
public:
    struct Part {
        Op op;
        NodePtr node;
    };
    ChainNode(NodePtr first) : first_(std::move(first)) { height = first_->height + 1; }
    void add(Op op, NodePtr n) {
        height = std::max(height, n->height + 1);
        parts_.push_back({op, std::move(n)});
    }
    // The result starts as empty text, and the first part is appended when it can be. Otherwise
    // the first part is evaluated into out, replacing that text, so a numeric first part makes the
    // chain numeric. A "+" part is appended in place while the result is character and below
    // kMaxText. Every other part is evaluated and applied with applyBinary, left to right.
    void eval(Ctx& c, Value& out) const override {
        out.setText({});
        if (!first_->appendText(c, out.str()))
            first_->eval(c, out);
        Value v;
        for (const Part& p : parts_) {
            if (p.op == Op::Add && out.type() == Type::Char && out.str().size() < kMaxText &&
                p.node->appendText(c, out.str()))
                continue;
            p.node->eval(c, v);
            applyBinary(c, p.op, out, v);
        }
    }
    // When the result is not character, false sends the caller to eval, which evaluates the whole
    // chain a second time.
    bool appendText(Ctx& c, std::string& out) const override {
        Value v;
        eval(c, v);
        if (v.type() != Type::Char)
            return false;
        out += v.str();
        return true;
    }

private:
    NodePtr first_;
    std::vector<Part> parts_;
};

enum class Unary { Neg, Plus, Not };

class UnaryNode final : public Node {
public:
    UnaryNode(Unary op, NodePtr a) : op_(op), a_(std::move(a)) { height = a_->height + 1; }
    // .NOT. needs a logical value. Unary minus flips the sign and keeps the width and decimals,
    // and unary plus leaves a number unchanged. A non-number is settled with 0 as the default.
    void eval(Ctx& c, Value& out) const override {
        a_->eval(c, out);
        if (op_ == Unary::Not) {
            if (out.isLogical()) {
                out.setLogical(!out.boolean());
                return;
            }
            Value v = out;
            settle(makeError(EG_ARG, 1077, "Argument error", ".NOT.", {v}, false, true), out,
                   Value::logical(false));
            return;
        }
        if (out.isNumber()) {
            if (op_ == Unary::Neg)
                out.setNumber(-out.num(), out.width(), out.decimals());
            return;
        }
        Value v = out;
        settle(makeError(EG_ARG, 1080, "Argument error", op_ == Unary::Neg ? "-" : "+", {v}, false,
                         true),
               out, Value::number(0));
    }

private:
    Unary op_;
    NodePtr a_;
};

class LogicNode final : public Node {
public:
    LogicNode(bool isAnd, NodePtr l, NodePtr r) : and_(isAnd), l_(std::move(l)), r_(std::move(r)) {
        height = std::max(l_->height, r_->height) + 1;
    }
    // Short-circuits: a false left side settles .AND., and a true left side settles .OR. Only
    // otherwise is the right side evaluated, and its value becomes the result.
    void eval(Ctx& c, Value& out) const override {
        l_->eval(c, out);
        if (!out.isLogical()) {
            bad(out);
            return;
        }
        if (out.boolean() != and_)
            return; // settled by the left side
        r_->eval(c, out);
        if (!out.isLogical())
            bad(out);
    }

private:
    void bad(Value& out) const {
        Value v = out;
        settle(makeError(EG_ARG, and_ ? 1078 : 1079, "Argument error", and_ ? ".AND." : ".OR.", {v},
                         false, true),
               out, Value::logical(false));
    }
    bool and_;
    NodePtr l_, r_;
};

class IifNode final : public Node {
public:
    IifNode(NodePtr cond, NodePtr a, NodePtr b)
        : cond_(std::move(cond)), a_(std::move(a)), b_(std::move(b)) {
        height = std::max({cond_->height, a_->height, b_->height}) + 1;
    }
    // A non-logical condition is settled. Default gives false, which picks the third argument. A
    // logical value from the handler picks a branch. Any other value from the handler is the
    // result and no branch is evaluated.
    void eval(Ctx& c, Value& out) const override {
        cond_->eval(c, out);
        if (!out.isLogical()) {
            Value v = out;
            settle(makeError(EG_ARG, 1066, "Argument error", "IIF", {v}, false, true), out,
                   Value::logical(false));
            if (!out.isLogical())
                return; // the handler's value is the result
        }
        (out.boolean() ? a_ : b_)->eval(c, out);
    }

private:
    NodePtr cond_, a_, b_;
};

// An upper-case letter requires that type. A lower-case letter also accepts Nil, so an omitted
// optional argument passes. Any other letter accepts anything.
bool argTypeOk(char sig, const Value& v) {
    switch (sig) {
    case 'C':
        return v.isText();
    case 'N':
        return v.isNumber();
    case 'D':
        return v.isDate();
    case 'L':
        return v.isLogical();
    case 'c':
        return v.isText() || v.isNil();
    case 'n':
        return v.isNumber() || v.isNil();
    case 'd':
        return v.isDate() || v.isNil();
    case 'l':
        return v.isLogical() || v.isNil();
    default:
        return true;
    }
}

class BuiltinNode final : public Node {
public:
    BuiltinNode(const Builtin* b, std::vector<NodePtr> args) : b_(b), args_(std::move(args)) {
        for (const auto& a : args_)
            height = std::max(height, a->height + 1);
    }
    // Up to four arguments live in a stack array and more in a vector. Every argument is evaluated
    // before any type is checked. The first mismatch is settled with the empty value of the
    // builtin's result type, and the builtin is not called. parseCall has already limited n to the
    // signature's length, so signature[i] is in range.
    void eval(Ctx& c, Value& out) const override {
        const int n = static_cast<int>(args_.size());
        Value small[4];
        std::vector<Value> big;
        Value* a = small;
        if (n > 4) {
            big.resize(static_cast<size_t>(n));
            a = big.data();
        }
        for (int i = 0; i < n; ++i)
            args_[static_cast<size_t>(i)]->eval(c, a[i]);
        for (int i = 0; i < n; ++i)
            if (!argTypeOk(b_->signature[i], a[i])) {
                settle(makeError(EG_ARG, 0, "Argument error", b_->name,
                                 std::vector<Value>(a, a + n), false, true),
                       out, emptyOf(b_->result));
                return;
            }
        b_->fn(c, a, n, out);
    }

private:
    const Builtin* b_;
    std::vector<NodePtr> args_;
};

class UserCallNode final : public Node {
public:
    UserCallNode(Function fn, std::vector<NodePtr> args)
        : fn_(std::move(fn)), args_(std::move(args)) {
        for (const auto& a : args_)
            height = std::max(height, a->height + 1);
    }
    // Arguments are passed without any type check; the registered function answers for their
    // types.
    void eval(Ctx& c, Value& out) const override {
        std::vector<Value> a(args_.size());
        for (size_t i = 0; i < args_.size(); ++i)
            args_[i]->eval(c, a[i]);
        out = fn_(Args(a.data(), a.size()));
    }

private:
    Function fn_;
    std::vector<NodePtr> args_;
};

class TypeNode final : public Node {
public:
    explicit TypeNode(NodePtr arg) : arg_(std::move(arg)) { height = arg_->height + 1; }
    // The argument must be text, and its content is compiled and evaluated by typeOf. Ctx holds
    // the environment as const, hence the const_cast.
    void eval(Ctx& c, Value& out) const override {
        Value t;
        arg_->eval(c, t);
        if (!t.isText()) {
            settle(makeError(EG_ARG, 1121, "Argument error", "TYPE", {t}, false, true), out,
                   Value::text("U"));
            return;
        }
        out = Value::text(typeOf(t.str(), const_cast<Environment&>(c.env)));
    }

private:
    NodePtr arg_;
};

// --- lexer and parser -------------------------------------------------------

constexpr int kMaxHeight = 256;

enum class Tok { End, Number, String, Date, Logical, Ident, Op, And, Or, Not };

struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier (upper case), string body or operator
    double num = 0;
    int decimals = 0;
    bool boolean = false;
    size_t pos = 0;
};

struct SyntaxError {
    std::string what;
    size_t pos;
};

// Keeps one token of lookahead in tok_; the constructor reads the first one.
class Parser {
public:
    Parser(std::string_view src, Environment& env, const WorkArea* bind)
        : s_(src), env_(env), bind_(bind) {
        next();
    }

    // The whole text must be consumed; anything after a complete expression is a syntax error.
    NodePtr parse() {
        NodePtr n = parseOr();
        if (tok_.kind != Tok::End)
            fail("unexpected " + describe(tok_));
        return n;
    }

private:
    [[noreturn]] void fail(std::string what) { throw SyntaxError{std::move(what), tok_.pos}; }

    static std::string describe(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return "end of expression";
        case Tok::Op:
            return "'" + t.text + "'";
        case Tok::Ident:
            return t.text;
        default:
            return "value";
        }
    }

    // Limits the tree's height so evaluation recursion stays within kMaxHeight levels. Depth
    // bounds the parser's own recursion while the tree is being built.
    NodePtr check(NodePtr n) {
        if (n->height > kMaxHeight)
            fail("expression too complex");
        return n;
    }

    // Lexer -----------------------------------------------------------------
    bool isOp(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }

    // Before the previous token is overwritten, it decides what '[' means. After an identifier,
    // ']' or ')' it opens a subscript, as in A[1]; anywhere else it delimits text, as in [abc].
    // Text has no escapes and ends at the first matching closing character.
    void next() {
        const bool indexable = tok_.kind == Tok::Ident ||
                               (tok_.kind == Tok::Op && tok_.text == "]") ||
                               (tok_.kind == Tok::Op && tok_.text == ")");
        tok_ = Token{};
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
        tok_.pos = i_;
        if (i_ >= s_.size())
            return;
        const char ch = s_[i_];
        auto digit = [&](size_t k) { return k < s_.size() && s_[k] >= '0' && s_[k] <= '9'; };
        auto alpha = [&](size_t k) {
            return k < s_.size() && ((s_[k] >= 'A' && s_[k] <= 'Z') ||
                                     (s_[k] >= 'a' && s_[k] <= 'z') || s_[k] == '_');
        };
        if (ch == '"' || ch == '\'' || (ch == '[' && !indexable)) {
            const char close = ch == '[' ? ']' : ch;
            const size_t end = s_.find(close, i_ + 1);
            if (end == std::string_view::npos)
                fail("text without its closing quote");
            tok_.kind = Tok::String;
            tok_.text.assign(s_.substr(i_ + 1, end - i_ - 1));
            i_ = end + 1;
            return;
        }
        // A date literal needs exactly eight digits after 0d, and one that stod turns into 0 is
        // rejected.
        if (ch == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'd' || s_[i_ + 1] == 'D') &&
            digit(i_ + 2)) {
            // 0dYYYYMMDD
            size_t k = i_ + 2;
            while (digit(k))
                ++k;
            if (k - i_ - 2 != 8)
                fail("bad date literal");
            tok_.kind = Tok::Date;
            tok_.num = xbase::stod(s_.substr(i_ + 2, 8));
            if (tok_.num == 0)
                fail("bad date literal");
            i_ = k;
            return;
        }
        // ".5" is accepted. A dot followed by a letter is not taken as a decimal point, so
        // "1.AND." reads as the number 1 followed by .AND. dec counts fraction digits, so "3.25"
        // gives 2. A letter right after a number, as in "12AB", is an error.
        if (digit(i_) || (ch == '.' && digit(i_ + 1))) {
            size_t k = i_;
            while (digit(k))
                ++k;
            int dec = 0;
            if (k < s_.size() && s_[k] == '.' && !alpha(k + 1)) {
                ++k;
                while (digit(k)) {
                    ++k;
                    ++dec;
                }
            }
            if (alpha(k))
                fail("bad number");
            tok_.kind = Tok::Number;
            tok_.num = valText(s_.substr(i_, k - i_));
            tok_.decimals = dec;
            i_ = k;
            return;
        }
        // The distance limit of 4 allows at most three characters between the dots, as in .T.,
        // .AND. or .NOT. Dot words are not case-sensitive.
        if (ch == '.') {
            const size_t end = s_.find('.', i_ + 1);
            if (end == std::string_view::npos || end - i_ > 4)
                fail("unknown dot word");
            const std::string w = upper(s_.substr(i_ + 1, end - i_ - 1));
            i_ = end + 1;
            if (w == "T" || w == "Y" || w == "F" || w == "N") {
                tok_.kind = Tok::Logical;
                tok_.boolean = w == "T" || w == "Y";
            } else if (w == "AND") {
                tok_.kind = Tok::And;
            } else if (w == "OR") {
                tok_.kind = Tok::Or;
            } else if (w == "NOT") {
                tok_.kind = Tok::Not;
            } else {
                fail("unknown dot word");
            }
            return;
        }
        // Identifiers are upper-cased and may contain digits after their first character.
        if (alpha(i_)) {
            size_t k = i_;
            while (alpha(k) || digit(k))
                ++k;
            tok_.kind = Tok::Ident;
            tok_.text = upper(s_.substr(i_, k - i_));
            i_ = k;
            return;
        }
        // Two-character operators come before their one-character prefixes, so "<=" is not read as
        // "<" then "=", nor "->" as "-".
        static const char* const ops[] = {"->", "==", "!=", "<>", "<=", ">=", "**", "=",
                                          "<",  ">",  "#",  "$",  "+",  "-",  "*",  "/",
                                          "%",  "^",  "!",  "(",  ")",  ",",  "[",  "]"};
        for (const char* op : ops) {
            const std::string_view o(op);
            if (s_.substr(i_, o.size()) == o) {
                tok_.kind = Tok::Op;
                tok_.text = o;
                i_ += o.size();
                return;
            }
        }
        fail(std::string("unexpected character '") + ch + "'");
    }

    // Grammar ---------------------------------------------------------------
    struct Depth {
        // Counts the nesting of parseOr and parseUnary calls, and of parseNot when it negates.
        // This bounds recursion on deep input such as many opening parentheses, before any node
        // exists for check to measure.
        explicit Depth(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxHeight)
                p_.fail("expression too complex");
        }
        ~Depth() { --p_.depth_; }
        Parser& p_;
    };

    // Precedence from loosest to tightest: .OR., .AND., .NOT., comparisons, + and -, * / %, power,
    // unary signs, and primaries. Each binary level associates to the left.
    NodePtr parseOr() {
        Depth d(*this);
        NodePtr l = parseAnd();
        while (tok_.kind == Tok::Or) {
            next();
            l = check(std::make_unique<LogicNode>(false, std::move(l), parseAnd()));
        }
        return l;
    }

    NodePtr parseAnd() {
        NodePtr l = parseNot();
        while (tok_.kind == Tok::And) {
            next();
            l = check(std::make_unique<LogicNode>(true, std::move(l), parseNot()));
        }
        return l;
    }

    NodePtr parseNot() {
        // "!" is the same as .NOT.
        if (tok_.kind == Tok::Not || isOp("!")) {
            Depth d(*this);
            next();
            return check(std::make_unique<UnaryNode>(Unary::Not, parseNot()));
        }
        return parseCompare();
    }

    // Comparisons chain left to right: a < b = c compares the logical result of a < b with c.
    NodePtr parseCompare() {
        NodePtr l = parseAdd();
        for (;;) {
            Op op;
            if (isOp("="))
                op = Op::Eq;
            else if (isOp("=="))
                op = Op::ExactEq;
            else if (isOp("!=") || isOp("<>") || isOp("#"))
                op = Op::Ne;
            else if (isOp("<"))
                op = Op::Lt;
            else if (isOp("<="))
                op = Op::Le;
            else if (isOp(">"))
                op = Op::Gt;
            else if (isOp(">="))
                op = Op::Ge;
            else if (isOp("$"))
                op = Op::In;
            else
                return l;
            next();
            l = check(std::make_unique<BinaryNode>(op, std::move(l), parseAdd()));
        }
    }

    // The whole run of + and - becomes a single ChainNode. Without any + or -, the operand itself
    // is returned.
    NodePtr parseAdd() {
        NodePtr first = parseMul();
        if (!isOp("+") && !isOp("-"))
            return first;
        auto chain = std::make_unique<ChainNode>(std::move(first));
        while (isOp("+") || isOp("-")) {
            const Op op = isOp("+") ? Op::Add : Op::Sub;
            next();
            chain->add(op, parseMul());
        }
        return check(std::move(chain));
    }

    NodePtr parseMul() {
        NodePtr l = parsePow();
        for (;;) {
            Op op;
            if (isOp("*"))
                op = Op::Mul;
            else if (isOp("/"))
                op = Op::Div;
            else if (isOp("%"))
                op = Op::Mod;
            else
                return l;
            next();
            l = check(std::make_unique<BinaryNode>(op, std::move(l), parsePow()));
        }
    }

    // Power associates to the left: 2**3**2 is (2**3)**2 = 64.
    NodePtr parsePow() {
        NodePtr l = parseUnary();
        while (isOp("**") || isOp("^")) {
            next();
            l = check(std::make_unique<BinaryNode>(Op::Pow, std::move(l), parseUnary()));
        }
        return l;
    }

    // A negated numeric constant is folded into a constant that keeps its width and decimals.
    // Unary signs bind tighter than power, so -2**2 is (-2)**2 = 4.
    NodePtr parseUnary() {
        Depth d(*this);
        if (isOp("-") || isOp("+")) {
            const Unary u = isOp("-") ? Unary::Neg : Unary::Plus;
            next();
            NodePtr a = parseUnary();
            if (auto* k = dynamic_cast<ConstNode*>(a.get());
                k && k->value().isNumber() && u == Unary::Neg) {
                const Value& v = k->value();
                return std::make_unique<ConstNode>(
                    Value::number(-v.num(), v.width(), v.decimals()));
            }
            return check(std::make_unique<UnaryNode>(u, std::move(a)));
        }
        if (tok_.kind == Tok::Not || isOp("!")) {
            next();
            return check(std::make_unique<UnaryNode>(Unary::Not, parseUnary()));
        }
        return parsePrimary();
    }

    // Empty positions become Nil constants. F() has no arguments, F(,x) has two with the first
    // Nil, and F(x,) has two with the second Nil.
    std::vector<NodePtr> parseArgs() {
        // After '(' ; ends past ')'.
        std::vector<NodePtr> args;
        if (isOp(")")) {
            next();
            return args;
        }
        for (;;) {
            if (isOp(",") || isOp(")"))
                args.push_back(std::make_unique<ConstNode>(Value())); // an omitted argument
            else
                args.push_back(parseOr());
            if (isOp(",")) {
                next();
                continue;
            }
            if (!isOp(")"))
                fail("expected ')' or ',' but found " + describe(tok_));
            next();
            return args;
        }
    }

    // A parenthesized expression returns its inner node and adds no node of its own.
    NodePtr parsePrimary() {
        Token t = tok_;
        switch (t.kind) {
        case Tok::Number:
            next();
            return std::make_unique<ConstNode>(Value::number(t.num, -1, t.decimals));
        case Tok::String:
            next();
            return std::make_unique<ConstNode>(Value::text(std::move(t.text)));
        case Tok::Date:
            next();
            return std::make_unique<ConstNode>(Value::date(static_cast<DayNumber>(t.num)));
        case Tok::Logical:
            next();
            return std::make_unique<ConstNode>(Value::logical(t.boolean));
        case Tok::Ident:
            next();
            return parseName(std::move(t.text));
        case Tok::Op:
            if (t.text == "(") {
                next();
                NodePtr n = parseOr();
                if (!isOp(")"))
                    fail("expected ')' but found " + describe(tok_));
                next();
                return n;
            }
            break;
        default:
            break;
        }
        fail("unexpected " + describe(t));
    }

    // With a bound area (compileFor), a name that is a field there at compile time becomes a
    // BoundFieldNode with that index. Every other name becomes a NameNode, resolved at evaluation.
    NodePtr fieldOrName(const std::string& name) {
        if (bind_) {
            const int idx = bind_->fieldIndex(name);
            if (idx >= 0)
                return std::make_unique<BoundFieldNode>(
                    idx, bind_->fields()[static_cast<size_t>(idx)].type, name);
        }
        return std::make_unique<NameNode>(name);
    }

    // Tried in order: a call, an alias arrow, a subscript, then a plain name. M-> and MEMVAR->
    // read variables, and FIELD-> reads the selected area. An alias equal to the bound area's
    // alias binds by index; any other alias is resolved by name at evaluation.
    NodePtr parseName(std::string name) {
        if (isOp("(")) {
            next();
            return parseCall(name, parseArgs());
        }
        if (isOp("->")) {
            next();
            if (isOp("(")) {
                next();
                NodePtr inner = parseOr();
                if (!isOp(")"))
                    fail("expected ')' but found " + describe(tok_));
                next();
                return check(std::make_unique<AliasExprNode>(name, std::move(inner)));
            }
            if (tok_.kind != Tok::Ident)
                fail("expected a field name after '->'");
            std::string field = tok_.text;
            next();
            if (name == "M" || name == "MEMVAR")
                return std::make_unique<VarNode>(std::move(field));
            if (name == "FIELD")
                return std::make_unique<FieldNode>(std::string(), std::move(field));
            if (bind_ && sameText(bind_->alias(), name)) {
                const int idx = bind_->fieldIndex(field);
                if (idx >= 0)
                    return std::make_unique<BoundFieldNode>(
                        idx, bind_->fields()[static_cast<size_t>(idx)].type, field);
            }
            return std::make_unique<FieldNode>(std::move(name), std::move(field));
        }
        if (isOp("[")) {
            next();
            NodePtr idx = parseOr();
            if (!isOp("]"))
                fail("expected ']' but found " + describe(tok_));
            next();
            return check(std::make_unique<ElementNode>(std::move(name), std::move(idx)));
        }
        return fieldOrName(name);
    }

    // A negative maxArgs allows any number of arguments.
    void argCount(const std::string& name, size_t n, int minArgs, int maxArgs) {
        if (static_cast<int>(n) >= minArgs && (maxArgs < 0 || static_cast<int>(n) <= maxArgs))
            return;
        throw ArgCountError{name, n};
    }

    // Argument heights are checked here, because check never saw the nodes parseArgs built.
    // Registered functions are looked up first, so they take the place of IIF, IF, TYPE, LEN and
    // the builtins.
    NodePtr parseCall(const std::string& name, std::vector<NodePtr> args) {
        for (const auto& a : args)
            if (a->height + 1 > kMaxHeight)
                fail("expression too complex");
        if (const FunctionTable::Entry* e = env_.functions().find(name)) {
            argCount(name, args.size(), e->minArgs, e->maxArgs);
            return std::make_unique<UserCallNode>(e->fn, std::move(args));
        }
        if (name == "IIF" || name == "IF") {
            argCount(name, args.size(), 3, 3);
            return std::make_unique<IifNode>(std::move(args[0]), std::move(args[1]),
                                             std::move(args[2]));
        }
        if (name == "TYPE") {
            argCount(name, args.size(), 1, 1);
            return std::make_unique<TypeNode>(std::move(args[0]));
        }
        if (name == "LEN") {
            argCount(name, args.size(), 1, 1);
            std::string arrayName;
            if (auto* n = dynamic_cast<NameNode*>(args[0].get()))
                arrayName = n->name();
            else if (auto* v = dynamic_cast<VarNode*>(args[0].get()))
                arrayName = v->name();
            return std::make_unique<LenNode>(std::move(arrayName), std::move(args[0]));
        }
        const Builtin* b = findBuiltin(name);
        if (!b)
            throw UnknownFunction{name};
        const std::string_view sig(b->signature);
        // The required count is the number of upper-case letters and the maximum is the
        // signature's length; a signature "Cn", for example, accepts one or two arguments.
        const int required = static_cast<int>(
            std::count_if(sig.begin(), sig.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }));
        argCount(b->name, args.size(), required, static_cast<int>(sig.size()));
        // DTOS of a single field reference gets DtosFieldNode, which can copy the stored date
        // bytes directly.
        if (std::string_view(b->name) == "DTOS" && args.size() == 1 &&
            (dynamic_cast<BoundFieldNode*>(args[0].get()) ||
             dynamic_cast<NameNode*>(args[0].get()) || dynamic_cast<FieldNode*>(args[0].get())))
            return std::make_unique<DtosFieldNode>(std::move(args[0]));
        return std::make_unique<BuiltinNode>(b, std::move(args));
    }

public:
    struct UnknownFunction {
        std::string name;
    };
    struct ArgCountError {
        std::string name;
        size_t count;
    };

private:
    std::string_view s_;
    size_t i_ = 0;
    Token tok_;
    int depth_ = 0;
    Environment& env_;
    const WorkArea* bind_;
};

// Compiles, passing failures to the handler; the node to evaluate.
NodePtr compileTree(std::string_view text, Environment& env, const WorkArea* bind) {
    // Each failure is raised through settle. Retry recompiles the text, and only an unknown
    // function allows it, for example after the handler registers the function. Done turns the
    // expression into a constant of the handler's value. A syntax error passes the text and the
    // 1-based position. Anything else ends in a thrown Error.
    for (;;) {
        ErrorRecord rec;
        try {
            return Parser(text, env, bind).parse();
        } catch (const SyntaxError& e) {
            rec = makeError(EG_SYNTAX, 1449, "Syntax error: " + e.what, std::string(text),
                            {Value::text(std::string(text)),
                             Value::number(static_cast<double>(e.pos + 1), -1, 0)},
                            false, false);
        } catch (const Parser::UnknownFunction& e) {
            rec = makeError(EG_NOFUNC, 1001, "Undefined function", e.name,
                            {Value::text(std::string(text))}, true, false);
        } catch (const Parser::ArgCountError& e) {
            rec = makeError(EG_ARG, 0, "Wrong number of arguments", e.name,
                            {Value::text(std::string(text)),
                             Value::number(static_cast<double>(e.count), -1, 0)},
                            false, false);
        }
        Value v;
        if (settle(rec, v, Value()) == Next::Done)
            return std::make_unique<ConstNode>(std::move(v));
    }
}

} // namespace

// --- Expression -------------------------------------------------------------

Expression Expression::compile(std::string_view text, Environment& env) {
    // No area is bound, so every name is resolved at evaluation.
    Expression e;
    e.root_ = compileTree(text, env, nullptr);
    e.env_ = &env;
    e.text_.assign(text);
    return e;
}

// Fields of the area are bound by index at compile time, so evalIn must later be given an area
// with the same field layout.
Expression Expression::compileFor(std::string_view text, Environment& env, const WorkArea& area) {
    Expression e;
    e.root_ = compileTree(text, env, &area);
    e.env_ = &env;
    e.text_.assign(text);
    return e;
}

// An Expression without a root evaluates to Nil. No area stands in for the selected one.
void Expression::eval(Value& out) const {
    if (!root_) {
        out = Value();
        return;
    }
    Ctx c{*env_, nullptr};
    root_->eval(c, out);
}

Value Expression::eval() const {
    Value v;
    eval(v);
    return v;
}

// The given area stands for the selected one throughout the evaluation.
void Expression::evalIn(const WorkArea& area, Value& out) const {
    if (!root_) {
        out = Value();
        return;
    }
    Ctx c{*env_, &area};
    root_->eval(c, out);
}

Value evaluate(std::string_view text, Environment& env) {
    return Expression::compile(text, env).eval();
}

// For the duration of the call, a handler is installed that answers division by zero with 0 and
// throws on every other error; Quiet's destructor restores the previous handler even when
// something throws. A bare array name answers "A" before anything is compiled, because an array
// has no value to evaluate. A syntax error gives "UE", an unknown function "UI", and any other
// error "U".
std::string typeOf(std::string_view text, Environment& env) {
    struct Quiet {
        ErrorHook previous;
        Quiet()
            : previous(setErrorHandler([](const ErrorRecord& r) -> ErrorReply {
                  if (r.genCode == EG_ZERODIV)
                      return {ErrorReply::UseValue, Value::number(0)};
                  throw Error(r);
              })) {}
        ~Quiet() { setErrorHandler(std::move(previous)); }
    } quiet;
    // A bare array name has no value of its own, but it has a type.
    std::string_view name = text;
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    if (!name.empty() && env.variables().array(name))
        return "A";
    try {
        const Value v = Expression::compile(text, env).eval();
        return typeName(v);
    } catch (const Error& e) {
        if (e.record().genCode == EG_SYNTAX)
            return "UE";
        if (e.record().genCode == EG_NOFUNC)
            return "UI";
        return "U";
    }
}

// Each key text is compiled once for its area. The returned function holds its own copy of the
// Expression and evaluates it for whichever area it is given. env is captured by reference and
// must outlive every key built here.
KeyCompiler makeKeyCompiler(Environment& env) {
    return [&env](const std::string& text, const WorkArea& area) -> KeyFunction {
        Expression e = Expression::compileFor(text, env, area);
        return [e](const WorkArea& a, Value& out) { e.evalIn(a, out); };
    };
}

void installKeyCompiler(Workspace& ws, Environment& env) {
    ws.setKeyCompiler(makeKeyCompiler(env));
}

} // namespace xbase
