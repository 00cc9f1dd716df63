/*
 * Records each box, then answers Yes/No questions from the queue front, No once it is empty; other
 * boxes return true.
 */
#include "platform/prompts.h"

namespace bp {

bool ScriptedPrompts::show(PromptKind kind, std::string_view title, std::string_view text) {
    shown_.push_back({kind, std::string(title), std::string(text)});
    if (kind != PromptKind::YesNo)
        return true;
    if (answers_.empty())
        return false;
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

} // namespace bp
