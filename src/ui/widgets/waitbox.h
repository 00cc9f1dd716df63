#pragma once
// The wait box: a small frameless window with a text, shown over the active
// window while long work runs.

#include "platform/waitindicator.h"

#include <QPointer>

class QLabel;
class QWidget;

namespace bp {

class WaitBox final : public WaitIndicator {
public:
    explicit WaitBox(QWidget* parent = nullptr);
    ~WaitBox() override;
    WaitBox(const WaitBox&) = delete;
    WaitBox& operator=(const WaitBox&) = delete;

    void show(std::string_view text) override;
    void hide() override;
    /// The box while shown, for tests.
    QWidget* window() const { return box_; }

private:
    QPointer<QWidget> parent_;
    QPointer<QWidget> box_;
    QLabel* label_ = nullptr;
};

} // namespace bp
