#pragma once
// The running session of one station: the settings, the logged-in user and the
// open work areas.

#include "data/settings.h"
#include "xbase/expr.h"
#include "xbase/value.h"
#include "xbase/workspace.h"

#include <string>
#include <string_view>

namespace bp {

/// Owns the work areas and the user; refers to the settings loaded at start-up
/// (which must outlive the session).
class Session final {
public:
    explicit Session(Settings& settings) : settings_(settings) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }
    xbase::Workspace& workspace() { return workspace_; }
    const xbase::Workspace& workspace() const { return workspace_; }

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
};

} // namespace bp
