// The environment expressions are compiled against: functions, variables,
// work areas and the clock of DATE() and TIME().
#include "environment.h"
#include "text.h"

#include "dates.h"
#include "expr_nodes.h"
#include "format.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace xbase {

// Keys are stored in upper case, so a lookup with any spelling finds the same entry. Adding a name
// that is already present replaces its argument limits and function.
void FunctionTable::add(std::string_view name, int minArgs, int maxArgs, Function fn) {
    std::string key = upper(name);
    entries_[key] = Entry{key, minArgs, maxArgs, std::move(fn)};
}

bool FunctionTable::remove(std::string_view name) {
    return entries_.erase(upper(name)) > 0;
}

const FunctionTable::Entry* FunctionTable::find(std::string_view name) const {
    auto it = entries_.find(upper(name));
    return it == entries_.end() ? nullptr : &it->second;
}

// The entry is reset to a fresh Var before the value is stored. A name that was an array or a
// binding therefore becomes a plain variable and drops its elements or getter; setArray and bind
// reset the entry the same way.
void VariableScope::set(std::string_view name, Value v) {
    Var& var = vars_[upper(name)];
    var = Var{};
    var.value = std::move(v);
}

void VariableScope::setArray(std::string_view name, std::vector<Value> elements) {
    Var& var = vars_[upper(name)];
    var = Var{};
    var.kind = Var::Array;
    var.elements = std::move(elements);
}

void VariableScope::bind(std::string_view name, Getter getter) {
    Var& var = vars_[upper(name)];
    var = Var{};
    var.kind = Var::Bound;
    var.getter = std::move(getter);
}

void VariableScope::addProvider(Provider p) {
    providers_.push_back(std::move(p));
}

bool VariableScope::remove(std::string_view name) {
    return vars_.erase(upper(name)) > 0;
}

void VariableScope::clear() {
    vars_.clear();
}

// A name counts if it is held here in any kind, arrays included, or if lookup answers for it. The
// providers may therefore be called just to test whether a name exists.
bool VariableScope::contains(std::string_view name) const {
    Value dummy;
    return vars_.count(upper(name)) > 0 || lookup(name, dummy);
}

// A name already in upper case is looked up as given, which saves building a key. A held name ends
// the search even when it is an array; in that case the answer is false and no provider is asked.
// Providers are asked in the order they were added, and the first one that knows the name wins.
bool VariableScope::lookup(std::string_view name, Value& out) const {
    // Callers inside the evaluator pass upper-case names already.
    const bool isUpper =
        std::none_of(name.begin(), name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
    std::string key;
    if (!isUpper)
        key = upper(name);
    auto it = vars_.find(isUpper ? name : std::string_view(key));
    if (it != vars_.end()) {
        switch (it->second.kind) {
        case Var::Plain:
            out = it->second.value;
            return true;
        case Var::Bound:
            out = it->second.getter();
            return true;
        case Var::Array:
            break; // an array has no single value
        }
        return false;
    }
    for (const auto& p : providers_)
        if (p(isUpper ? name : std::string_view(key), out))
            return true;
    return false;
}

std::vector<Value>* VariableScope::array(std::string_view name) {
    auto it = vars_.find(upper(name));
    return it != vars_.end() && it->second.kind == Var::Array ? &it->second.elements : nullptr;
}

const std::vector<Value>* VariableScope::array(std::string_view name) const {
    auto it = vars_.find(upper(name));
    return it != vars_.end() && it->second.kind == Var::Array ? &it->second.elements : nullptr;
}

Value* VariableScope::find(std::string_view name) {
    auto it = vars_.find(upper(name));
    return it != vars_.end() && it->second.kind == Var::Plain ? &it->second.value : nullptr;
}

Environment::Environment() = default;
Environment::Environment(Workspace* ws) : workspace_(ws) {}

// An area source, once set, answers alone. The workspace is used only when there is no source, and
// with neither there is no selected area.
WorkArea* Environment::selectedArea() const {
    if (source_)
        return source_->selected();
    return workspace_ ? workspace_->selected() : nullptr;
}

// The workspace's own lookup is tried first. Then every open area's alias is compared without
// regard to case, so an alias written in a different case still finds its area.
WorkArea* Environment::findArea(std::string_view alias) const {
    if (source_)
        return source_->area(alias);
    if (!workspace_)
        return nullptr;
    if (WorkArea* a = workspace_->area(std::string(alias)))
        return a;
    for (WorkArea* a : workspace_->areas())
        if (sameText(a->alias(), alias))
            return a;
    return nullptr;
}

// A clock set with setNow replaces the system clock completely. Otherwise the local time is used,
// and seconds include the milliseconds: 13:05:07.250 gives 13*3600 + 5*60 + 7 + 0.25 = 47107.25.
Now Environment::now() const {
    if (now_)
        return now_();
    const auto tp = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
    Now n;
    n.day = toDayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    n.seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + static_cast<double>(ms) / 1000;
    return n;
}

} // namespace xbase
