#pragma once
// The wait box for long work, as the logic sees it.

#include <string>
#include <string_view>
#include <vector>

namespace bp {

class WaitIndicator {
public:
    virtual ~WaitIndicator() = default;
    /// Shows text (stored bytes) until hide() or the next show().
    virtual void show(std::string_view text) = 0;
    virtual void hide() = 0;
};

/// Shows the indicator for the life of a scope.
class WaitScope {
public:
    WaitScope(WaitIndicator& w, std::string_view text) : w_(w) { w_.show(text); }
    ~WaitScope() { w_.hide(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    WaitIndicator& w_;
};

/// Shows nothing.
class NullWaitIndicator final : public WaitIndicator {
public:
    void show(std::string_view) override {}
    void hide() override {}
};

/// For tests: records the texts shown and whether it is showing now.
class RecordingWaitIndicator final : public WaitIndicator {
public:
    void show(std::string_view text) override {
        texts_.emplace_back(text);
        visible_ = true;
    }
    void hide() override { visible_ = false; }
    bool visible() const { return visible_; }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    bool visible_ = false;
    std::vector<std::string> texts_;
};

} // namespace bp
