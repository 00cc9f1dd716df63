#include "session.h"

#include "platform/clock.h"
#include "xbase/dates.h"

#include <algorithm>

namespace bp {

namespace {
bool sameName(std::string_view a, std::string_view b) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return up(x) == up(y); });
}
} // namespace

Session::Session(Settings& settings) : settings_(settings), environment_(&workspace_) {
    valueHost_.settings = &settings_;
    environment_.variables().addProvider(variableProvider());
    registerValueFunctions(environment_.functions(), valueHost_);
    xbase::installKeyCompiler(workspace_, environment_);
}

void Session::setClock(const Clock& clock) {
    valueHost_.clock = &clock;
    environment_.setNow([&clock] {
        const QDateTime now = clock.now();
        const QDate d = now.date();
        return xbase::Now{xbase::toDayNumber(d.year(), d.month(), d.day()),
                          now.time().msecsSinceStartOfDay() / 1000.0};
    });
}

xbase::Value Session::variable(std::string_view name) const {
    if (sameName(name, "CUSER"))
        return xbase::Value::text(CUSER);
    if (sameName(name, "CTRUSTEE"))
        return xbase::Value::text(CTRUSTEE);
    return settings_.variable(name);
}

xbase::VariableScope::Provider Session::variableProvider() const {
    return [this](std::string_view name, xbase::Value& out) {
        xbase::Value v = variable(name);
        if (v.isNil())
            return false;
        out = std::move(v);
        return true;
    };
}

} // namespace bp
