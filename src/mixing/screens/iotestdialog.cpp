/*
 * Builds the I/O test screen: five centred labels showing the test's cSay texts, plus start and
 * exit buttons. The test reports each change through its redraw hook. The hook resets the matching
 * label's text and repaints it at once, because IOSTART runs on the GUI thread and blocks the
 * event loop. IOTEST shows the dialog modally, and only when I/O control is enabled; the plant and
 * the test live on its stack for the duration of exec.
 */
#include "mixing/screens/iotestdialog.h"

#include "data/settings.h"
#include "mixing/iotest.h"
#include "mixing/plantline.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "platform/qtserialline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace bp {

IoTestDialog::IoTestDialog(IoTest& test, QWidget* parent)
    : DialogBase(cp874("  ส่วนทดสอบการควบคุม"), parent), test_(test) {
    auto* layout = new QVBoxLayout(this);
    for (int n = 1; n <= 5; ++n) {
        auto* label = new QLabel(fromCp874(test_.cSay[static_cast<std::size_t>(n - 1)]), this);
        label->setAlignment(Qt::AlignCenter);
        // Each label is kept at least 36 average characters wide.
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 36);
        layout->addWidget(label);
        fields_[static_cast<std::size_t>(n - 1)] = label;
    }
    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(fromCp874(cp874("เริ่ม")), this);
    auto* exit = new QPushButton(fromCp874(cp874("ออก")), this);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(exit);
    buttons->addStretch();
    layout->addLayout(buttons);
    start_ = start;

    test_.setRedraw([this](int n) {
        QLabel* label = field(n);
        // n is 1-based, the same numbering field(n) uses.
        label->setText(fromCp874(test_.cSay[static_cast<std::size_t>(n - 1)]));
        label->repaint(); // the run blocks the event loop: show each result as it comes
    });
    connect(start, &QPushButton::clicked, this, [this] {
        // Disabled for the length of the run and re-enabled once IOSTART returns.
        start_->setEnabled(false);
        test_.IOSTART();
        start_->setEnabled(true);
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void IOTEST(QWidget* parent, const Settings& settings, Prompts& prompts, Beeper& beeper,
            SerialLine& line, const Clock& clock) {
    // The redraw hook captures the dialog, which lives only inside this call, as do the plant and
    // the test.
    PlantLine plant(settings, line, clock, prompts);
    if (!plant.ioEnabled()) {
        prompts.info("  I/O Control", "I/O Control Section Disable !");
        return;
    }
    IoTest test(settings, plant, beeper);
    IoTestDialog dialog(test, parent);
    dialog.exec();
}

} // namespace bp
