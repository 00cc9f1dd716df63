#pragma once
// Message boxes with Thai titles and Thai button labels.

#include "platform/prompts.h"

#include <QPointer>
#include <QWidget>

namespace bp {

/// Button labels of the system's message boxes.
namespace boxlabel {
inline constexpr char16_t kOk[] = u"ตกลง";
inline constexpr char16_t kYes[] = u"ใช่";
inline constexpr char16_t kNo[] = u"ไม่ใช่";
inline constexpr char16_t kCancel[] = u"ยกเลิก";
} // namespace boxlabel

/// The prompts of the running program: modal boxes over the active window
/// (or over parent when one is given), questions defaulting to No.
class MessageBoxPrompts final : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

protected:
    bool show(PromptKind kind, std::string_view title, std::string_view text) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace bp
