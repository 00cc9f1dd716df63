/*
 * Drives the error dialog as real widgets. request builds a fixed message with a two-line call
 * stack and the chosen retry and default flags. rowTexts reads the bottom-row buttons ordered by
 * their x position in the dialog. The tests check which buttons appear and which is default, what
 * text is shown, what the log button starts, and which choice each button or key leaves. Each test
 * sets up the GUI application first through guiApp.
 */
#include "app.h"
#include "platform/launcher.h"
#include "shell/screens/errordialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace bp;
using namespace Qt::StringLiterals;

namespace {

ErrorDialogRequest request(bool retry, bool dflt) {
    ErrorDialogRequest r;
    r.message = "Error BASE/1003  Variable does not exist: CNOSUCH";
    r.stack = {"   Called from: production.cpp => bp::PRODUCTION()(42)",
               "   Called from: main.cpp => main(7)"};
    r.canRetry = retry;
    r.canDefault = dflt;
    return r;
}

// Buttons of the bottom row, left to right by position.
std::vector<QString> rowTexts(ErrorDialog& d) {
    std::vector<std::pair<int, QString>> found;
    // The log button is left out. Positions are mapped into dialog coordinates so buttons inside
    // nested layouts compare on the same axis.
    for (auto* b : d.findChildren<QPushButton*>())
        if (b != d.logButton())
            found.emplace_back(b->mapTo(&d, QPoint(0, 0)).x(), b->text());
    std::sort(found.begin(), found.end());
    std::vector<QString> texts;
    for (const auto& f : found)
        texts.push_back(f.second);
    return texts;
}

} // namespace

// Quit is always present and always the default button. Per the table, Retry sits right of Quit
// when alone, but left of it when Default is also shown, and Default goes rightmost. show plus
// processEvents lays the dialog out so the positions are real.
TEST(ErrorDialog, ButtonRowAndDefaultButton) {
    bp::test::guiApp();
    RecordingLauncher launcher;
    struct Case {
        bool retry, dflt;
        std::vector<QString> row;
    } cases[] = {
        {false, false, {u"&Quit"_s}},
        {true, false, {u"&Quit"_s, u"&Retry"_s}},
        {false, true, {u"&Quit"_s, u"&Default"_s}},
        {true, true, {u"&Retry"_s, u"&Quit"_s, u"&Default"_s}},
    };
    for (const auto& c : cases) {
        ErrorDialog d(request(c.retry, c.dflt), launcher);
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(rowTexts(d), c.row);
        EXPECT_TRUE(d.button(ErrorChoice::Quit)->isDefault());
        EXPECT_EQ(d.button(ErrorChoice::Retry) != nullptr, c.retry);
        EXPECT_EQ(d.button(ErrorChoice::Default) != nullptr, c.dflt);
    }
}

// The stack list has one row per stack line with the first selected. The message appears in a
// label after the description prefix, and the log button starts "NotePad Error.log" through the
// launcher.
TEST(ErrorDialog, ShowsTheErrorAndTheStack) {
    bp::test::guiApp();
    RecordingLauncher launcher;
    ErrorDialog d(request(true, true), launcher);
    EXPECT_EQ(d.windowTitle(), ErrorDialog::titleText());
    ASSERT_EQ(d.stackList()->count(), 2);
    EXPECT_EQ(d.stackList()->currentRow(), 0);
    EXPECT_EQ(d.stackList()->item(0)->text(),
              u"   Called from: production.cpp => bp::PRODUCTION()(42)"_s);
    bool described = false;
    for (auto* l : d.findChildren<QLabel*>())
        described |= l->text() ==
                     u"   Error description: Error BASE/1003  Variable does not exist: CNOSUCH"_s;
    EXPECT_TRUE(described);

    QTest::mouseClick(d.logButton(), Qt::LeftButton);
    EXPECT_EQ(launcher.started(), std::vector<std::string>{"NotePad Error.log"});
}

TEST(ErrorDialog, ChoicesAndClosing) {
    bp::test::guiApp();
    RecordingLauncher launcher;
    for (const ErrorChoice c : {ErrorChoice::Retry, ErrorChoice::Default, ErrorChoice::Quit}) {
        ErrorDialog d(request(true, true), launcher);
        // The zero-delay timer fires only once exec's modal loop runs, so the click lands while
        // the dialog is open, and choice then holds the clicked button.
        QTimer::singleShot(0, &d, [&] { d.button(c)->click(); });
        d.exec();
        EXPECT_EQ(d.choice(), c);
    }
    // Enter takes the default button; Escape closes and means Quit.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        ErrorDialog d(request(true, true), launcher);
        // Return triggers the default button, which is Quit, and Escape closes the dialog. Either
        // way the choice is Quit and the dialog is hidden.
        QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key(key)); });
        d.exec();
        EXPECT_EQ(d.choice(), ErrorChoice::Quit) << key;
        EXPECT_FALSE(d.isVisible());
    }
}
