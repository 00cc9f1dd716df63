#pragma once
// Message boxes as the logic sees them. Titles and texts are stored bytes
// (code page 874), exactly as the screens show them.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace bp {

enum class PromptKind { Info, Alert, Stop, YesNo };

/// Information, alert and stop boxes and Yes/No questions (default answer No).
class Prompts {
public:
    virtual ~Prompts() = default;

    void info(std::string_view title, std::string_view text) {
        show(PromptKind::Info, title, text);
    }
    void alert(std::string_view title, std::string_view text) {
        show(PromptKind::Alert, title, text);
    }
    void stop(std::string_view title, std::string_view text) {
        show(PromptKind::Stop, title, text);
    }
    /// True only when the user answers Yes; Enter, Escape and the close box mean No.
    bool yesNo(std::string_view title, std::string_view text) {
        return show(PromptKind::YesNo, title, text);
    }

protected:
    /// Shows one box and waits for it; returns the answer for YesNo, true otherwise.
    virtual bool show(PromptKind kind, std::string_view title, std::string_view text) = 0;
};

/// For tests: answers questions from a queue and records every box shown.
/// A question asked with the queue empty gets the default answer, No.
class ScriptedPrompts final : public Prompts {
public:
    struct Shown {
        PromptKind kind;
        std::string title;
        std::string text;
        bool operator==(const Shown&) const = default;
    };

    /// Queues answers for the next questions, first answer first.
    void answer(std::initializer_list<bool> answers) { answers_.insert(answers_.end(), answers); }
    const std::vector<Shown>& shown() const { return shown_; }
    /// Answers queued but not yet used.
    std::size_t pending() const { return answers_.size(); }
    void clear() {
        shown_.clear();
        answers_.clear();
    }

protected:
    bool show(PromptKind kind, std::string_view title, std::string_view text) override;

private:
    std::deque<bool> answers_;
    std::vector<Shown> shown_;
};

} // namespace bp
