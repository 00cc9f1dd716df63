#pragma once
// What widget tests of entry fields share: typing, pasting, counting focus
// events and seeing whether a value shows whole.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <map>

namespace bp::test {

/// Counts the focus events (in and out) of the widgets it watches.
class FocusCounter final : public QObject {
public:
    void watch(QWidget* w) { w->installEventFilter(this); }
    int count(QWidget* w) const {
        const auto it = counts_.find(w);
        return it == counts_.end() ? 0 : it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            ++counts_[watched];
        return false;
    }

private:
    std::map<QObject*, int> counts_;
};

/// Gives the event loop many turns, as a busy window would.
inline void spinEvents() {
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
}

/// Pastes text into the entry through the clipboard, as Ctrl+V does.
inline void paste(QLineEdit* e, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    e->setFocus();
    QTest::keySequence(e, QKeySequence::Paste);
}

/// Types one character as a keyboard with that layout would.
inline void typeChar(QLineEdit* e, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(e, &press);
}

/// True when the whole text of the entry is in view: with the cursor at the
/// end, the first character still shows at the left edge.
inline bool wholeTextVisible(QLineEdit* e) {
    e->end(false);
    QApplication::processEvents();
    return e->cursorPositionAt(QPoint(1, e->height() / 2)) == 0;
}

} // namespace bp::test
