// Prompts: the scripted version tests rely on, and the Qt message boxes.
#include "app.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "ui/widgets/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace bp;

namespace {

// Runs action on the message box once it is open.
void onBox(std::function<void(QMessageBox*)> action) {
    // The zero-delay timer fires only once an event loop runs, which here is the loop the blocking
    // prompt call runs while its box is open, so onBox must be called before the call that opens
    // the box and the action then sees that box as the active modal widget.
    QTimer::singleShot(0, [action] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no modal box is active, the failed assertion returns from this lambda without running
        // action.
        ASSERT_NE(box, nullptr);
        action(box);
    });
}

QStringList buttonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text();
    // Sorting makes the comparison independent of the order the style lays the buttons out in, so
    // expected lists must be written in the same sorted order.
    texts.sort();
    return texts;
}

} // namespace

// Only yesNo takes scripted answers; info, alert and stop take none, so true, false and true go to
// questions 1, 2 and 3, and question 4, with the script used up, gets No. Once the script is used
// up pending() is 0, and shown() holds all seven boxes in call order with kind, title and text.
TEST(ScriptedPrompts, AnswersInOrderThenDefaultsToNoAndRecordsEveryBox) {
    ScriptedPrompts p;
    p.answer({true, false, true});
    p.info("  t1", "a");
    EXPECT_TRUE(p.yesNo("  q", "1"));
    p.alert("  t2", "b");
    EXPECT_FALSE(p.yesNo("  q", "2"));
    EXPECT_TRUE(p.yesNo("  q", "3"));
    EXPECT_FALSE(p.yesNo("  q", "4")) << "an unscripted question takes the default, No";
    p.stop("  t3", "c");
    EXPECT_EQ(p.pending(), 0u);

    const std::vector<ScriptedPrompts::Shown> expected{
        {PromptKind::Info, "  t1", "a"},  {PromptKind::YesNo, "  q", "1"},
        {PromptKind::Alert, "  t2", "b"}, {PromptKind::YesNo, "  q", "2"},
        {PromptKind::YesNo, "  q", "3"},  {PromptKind::YesNo, "  q", "4"},
        {PromptKind::Stop, "  t3", "c"},
    };
    EXPECT_EQ(p.shown(), expected);
}

// The title and text go in through cp874() and the box title is compared as Unicode, so the box
// must decode that encoding; Return presses the default button, which must be No, and the sorted
// button labels must match the two Thai labels.
TEST(MessageBoxPrompts, QuestionShowsThaiTitleAndButtonsAndEnterMeansNo) {
    bp::test::guiApp();
    MessageBoxPrompts prompts;
    const std::string title = cp874("  ส่วนการกำหนดอำนาจ");
    QString seenTitle;
    QStringList seenButtons;
    onBox([&](QMessageBox* box) {
        seenTitle = box->windowTitle();
        seenButtons = buttonTexts(box);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(prompts.yesNo(title, cp874("ลบข้อมูลนี้ ?")));
    EXPECT_EQ(seenTitle, QString::fromUtf8("  ส่วนการกำหนดอำนาจ"));
    EXPECT_EQ(seenButtons, (QStringList{QString::fromUtf8("ใช่"), QString::fromUtf8("ไม่ใช่")}));

    // Escape must also answer No.
    onBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_FALSE(prompts.yesNo(title, "x"));

    // The Yes button is found by its label, since buttonTexts sorts the labels and so no longer
    // tells which button has which role.
    onBox([](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8("ใช่"))
                b->click();
    });
    EXPECT_TRUE(prompts.yesNo(title, "x"));
}

// Each notice kind must map to its standard icon (info to Information, alert to Warning, stop to
// Critical) and show exactly one button with the Thai OK label; Return closes the box so c.show()
// returns and the loop goes on.
TEST(MessageBoxPrompts, BoxesHaveTheirIconAndOneThaiOkButton) {
    bp::test::guiApp();
    MessageBoxPrompts prompts;
    struct Case {
        std::function<void()> show;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {[&] { prompts.info("  i", "text"); }, QMessageBox::Information},
        {[&] { prompts.alert("  a", "text"); }, QMessageBox::Warning},
        {[&] { prompts.stop("  s", "text"); }, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QString text;
        onBox([&](QMessageBox* box) {
            icon = box->icon();
            buttons = buttonTexts(box);
            text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        c.show();
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, QStringList{QString::fromUtf8("ตกลง")});
        EXPECT_EQ(text, u"text");
    }
}
