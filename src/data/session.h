#pragma once
// The running session of one station: the settings, the logged-in user and the
// open work areas.

#include "data/settings.h"
#include "data/valuefuncs.h"
#include "xbase/expr.h"
#include "xbase/value.h"
#include "xbase/workspace.h"

#include <string>
#include <string_view>

namespace bp {

class Clock;

/// Owns the work areas and the user; refers to the settings loaded at start-up
/// (which must outlive the session).
class Session final {
public:
    /// Binds the expression environment to the work areas, the user and the
    /// settings, registers the value functions and installs the key compiler.
    explicit Session(Settings& settings);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }
    xbase::Workspace& workspace() { return workspace_; }
    const xbase::Workspace& workspace() const { return workspace_; }

    /// What stored expressions see: the open work areas, cUser, the settings
    /// globals, print variables and the system's functions.
    xbase::Environment& environment() { return environment_; }
    /// Makes `clock` (which must outlive the session) the source of DATE(),
    /// TIME() and SECONDS() in stored expressions and of TDELAY's pauses.
    /// Until then expressions read the system time and TDELAY returns at once.
    void setClock(const Clock& clock);
    /// Prompts of the value functions (EQCHECK); set by the program once its
    /// platform objects exist.
    ValueFunctionHost& valueFunctionHost() { return valueHost_; }

    /// The logged-in user's code and rights string; empty until login.
    std::string CUSER;
    std::string CTRUSTEE;

    /// CUSER and CTRUSTEE by name (case-insensitive), then the settings
    /// globals; Nil when the name is none of them.
    xbase::Value variable(std::string_view name) const;
    /// The same lookup as a provider of the expression language's variable
    /// scope, so that stored expressions reach cSerial, cUser and the rest.
    xbase::VariableScope::Provider variableProvider() const;

private:
    Settings& settings_;
    xbase::Workspace workspace_;
    ValueFunctionHost valueHost_;
    xbase::Environment environment_;
};

} // namespace bp
