/*
 * Builds one station's expression environment over the session's work areas. Settings and user
 * variables reach expressions through a provider, and the value functions reach the settings and
 * the clock through valueHost_. workspace_ is declared before environment_, so it already exists
 * when the environment is built on it.
 */
#include "session.h"

#include "platform/clock.h"
#include "xbase/dates.h"
#include "xbase/text.h"

#include <algorithm>

namespace bp {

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
        // The time of day is given in seconds since midnight with milliseconds kept: 13:30:15.250
        // gives 48615.25.
        return xbase::Now{xbase::toDayNumber(d.year(), d.month(), d.day()),
                          now.time().msecsSinceStartOfDay() / 1000.0};
    });
}

xbase::Value Session::variable(std::string_view name) const {
    // The user names are checked first, so they shadow any settings global of the same name.
    if (xbase::sameText(name, "CUSER"))
        return xbase::Value::text(CUSER);
    if (xbase::sameText(name, "CTRUSTEE"))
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
