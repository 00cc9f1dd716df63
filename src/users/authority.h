#pragma once
// The rights check in front of commands and buttons.

#include <string_view>

namespace bp {

class Prompts;
class Session;

/// True when the logged-in user's level at the position is at least the given
/// level; otherwise shows the refusal message and returns false.
bool AUTHCHK(const Session& session, Prompts& prompts, int position, int level);
/// The same check on a given rights string.
bool AUTHCHK(std::string_view trustee, Prompts& prompts, int position, int level);

} // namespace bp
