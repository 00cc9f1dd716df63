/*
 * Builds the formula editor's dialog over a FormulaEditor: the plain fields, the N-P-K calculation
 * panel, four weigh lines and the total. Every entry writes into the editor's state as it changes,
 * while refresh pushes that state back into the entries with their signals blocked. Calculate runs
 * FORMCALC and redraws everything; leaving a quantity recomputes only the total. The lock, changed
 * through the unlock prompt on Cancel's right click, decides which recipe controls can be edited.
 * Material codes are confirmed through the optional picker when their entry is left.
 */
#include "masterdata/screens/formuladialog.h"

#include "platform/cp874.h"
#include "ui/widgets/entryguard.h"
#include "ui/widgets/picturebutton.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace bp {

namespace {

// White text on a filled background, used for the headings of the panel and the weigh lines.
QLabel* colouredLabel(const QString& text, const QColor& bg, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(4, 2, 4, 2);
    return l;
}

QLineEdit* entry(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

const QColor kDarkRed(100, 0, 0);
const QColor kDarkGreen(0, 100, 0);
const QColor kDarkBlue(0, 0, 100);

} // namespace

FormulaDialog::FormulaDialog(FormulaEditor& editor, FormulaDialogHooks hooks, QWidget* parent)
    : DialogBase(QString::fromUtf8(editor.title()), parent), ed_(editor), hooks_(std::move(hooks)) {
    // build creates the widgets that refresh fills; applyLock comes last so it sees the lock the
    // editor opened with.
    build();
    refresh();
    applyLock();
}

FormulaDialog::~FormulaDialog() {
    releaseEntryGuards(this);
}

void FormulaDialog::build() {
    auto* top = new QHBoxLayout;

    // Left column: the plain fields.
    auto* left = new QGridLayout;
    // Each label is paired with the member that receives its entry, so one loop both lays out and
    // assigns code_, name_ and the rest.
    const std::pair<const char*, QLineEdit**> plain[] = {
        {"รหัสสูตรผสม", &code_}, {"ชื่อสูตรผสม", &name_}, {"ขนาดเครื่องชั่ง", &cap_},
        {"เวลาผสม", &time_},   {"เวลาปล่อย", &disc_}, {"หมายเหตุ", &rmk_}};
    const char* names[] = {"code", "name", "capacity", "time", "discharge", "remarks"};
    for (int i = 0; i < 6; ++i) {
        left->addWidget(new QLabel(QString::fromUtf8(plain[i].first), this), i, 0);
        *plain[i].second = entry(QString::fromLatin1(names[i]), this);
        left->addWidget(*plain[i].second, i, 1);
    }
    // Entry lengths follow the table's field widths. fieldWidth gives 0 for a field the table
    // lacks, and makeUpperCase then sets no limit.
    makeUpperCase(code_, ed_.fieldWidth("CODE"));
    makeTextEntry(name_, ed_.fieldWidth("NAME"));
    makeTextEntry(rmk_, ed_.fieldWidth("REMARKS"));
    makeNumeric(cap_, 6, 2, false);
    makeNumeric(time_, 4, 0, false);
    makeNumeric(disc_, 4, 0, false);
    top->addLayout(left, 3);

    // Right: the calculation panel.
    auto* panel = new QGridLayout;
    panel->addWidget(colouredLabel(u"ตารางคำนวณสูตรปุ๋ย"_s, kDarkRed, this), 0, 0, 1, 3);
    panel->addWidget(colouredLabel(u"N - P - K"_s, kDarkGreen, this), 1, 0);
    npk_ = entry(u"npk"_s, this);
    // The mask gives the grade the dash-separated two-digit shape that gradePart reads part by
    // part.
    makeMaskedEntry(npk_, u"99-99-99"_s);
    panel->addWidget(npk_, 1, 1, 1, 2);
    panel->addWidget(new QLabel(u"ค่าชดเชย(%)"_s, this), 2, 0);
    per_ = entry(u"per"_s, this);
    makeNumeric(per_, 2, 2, false);
    panel->addWidget(per_, 2, 1, 1, 2);
    panel->addWidget(colouredLabel(u"FILLER"_s, QColor(0, 120, 0), this), 3, 0);
    panel->addWidget(colouredLabel(u"AM"_s, QColor(0, 160, 0), this), 4, 0);
    filler_ = new QRadioButton(u"FILLER"_s, this);
    filler_->setObjectName(u"filler"_s);
    noFiller_ = new QRadioButton(u"NO FILLER"_s, this);
    noFiller_->setObjectName(u"nofiller"_s);
    // The group makes the two choices exclusive, which the single toggled binding on filler_
    // relies on.
    auto* group = new QButtonGroup(this);
    group->addButton(filler_);
    group->addButton(noFiller_);
    panel->addWidget(filler_, 3, 1, 1, 2);
    panel->addWidget(noFiller_, 4, 1, 1, 2);
    calc_ = new QPushButton(u"เริ่มคำนวณ"_s, this);
    calc_->setObjectName(u"calc"_s);
    panel->addWidget(calc_, 5, 0, 1, 3);
    top->addLayout(panel, 2);

    // The four weigh lines.
    auto* grid = new QGridLayout;
    const char* heads[] = {"ถังที่",       "วัตถุดิบ",    "จำนวน",  "ชดเชยใหญ่",
                           "ชดเชยกลาง", "ชดเชยเล็ก", "ปรับปรุง", "เวลาจ่าย"};
    for (int c = 0; c < 8; ++c)
        grid->addWidget(colouredLabel(QString::fromUtf8(heads[c]), kDarkBlue, this), 0, c);
    // Entries are named by column and line, such as qty1 to qty4, and stored into the matching
    // member arrays.
    const std::pair<const char*, std::array<QLineEdit*, 4>*> cols[] = {
        {"agg", &agg_},   {"qty", &qty_},       {"big", &big_},  {"fast", &fast_},
        {"slow", &slow_}, {"adjust", &adjust_}, {"feed", &feed_}};
    for (int n = 0; n < 4; ++n) {
        grid->addWidget(colouredLabel(QString::number(n + 1), kDarkRed, this), n + 1, 0);
        for (int c = 0; c < 7; ++c) {
            QLineEdit* e = entry(QString::fromLatin1(cols[c].first) + QString::number(n + 1), this);
            (*cols[c].second)[n] = e;
            grid->addWidget(e, n + 1, c + 1);
        }
        // All four material entries take the width of AGG1.
        makeUpperCase(agg_[n], ed_.fieldWidth("AGG1"));
        for (QLineEdit* e : {qty_[n], big_[n], fast_[n], slow_[n], adjust_[n]})
            makeNumeric(e, 6, 2);
        makeNumeric(feed_[n], 3, 1);
    }

    // Bottom: total and buttons.
    auto* bottom = new QHBoxLayout;
    auto* totals = new QVBoxLayout;
    total_ = new QLabel(this);
    total_->setObjectName(u"total"_s);
    totals->addWidget(total_);
    warning_ = new QLabel(this);
    warning_->setObjectName(u"warning"_s);
    QPalette red = warning_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    warning_->setPalette(red);
    warning_->setWordWrap(true);
    // Hidden until showTotal finds a warning to show.
    warning_->hide();
    totals->addWidget(warning_);
    bottom->addLayout(totals, 1);
    save_ = makeSaveButton(this);
    save_->setObjectName(u"save"_s);
    cancel_ = makeCancelButton(this);
    cancel_->setObjectName(u"cancel"_s);
    // A right click on Cancel opens the unlock prompt instead of a menu.
    cancel_->setContextMenuPolicy(Qt::CustomContextMenu);
    bottom->addWidget(save_);
    bottom->addWidget(cancel_);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(grid);
    all->addLayout(bottom);

    // Bindings: every edit goes straight into the editor's state.
    connect(code_, &QLineEdit::textChanged, this, [this] { ed_.v.cCode = entryBytes(code_); });
    connect(name_, &QLineEdit::textChanged, this, [this] { ed_.v.cName = entryBytes(name_); });
    connect(rmk_, &QLineEdit::textChanged, this, [this] { ed_.v.cRmk = entryBytes(rmk_); });
    connect(cap_, &QLineEdit::textChanged, this, [this] { ed_.v.cCap = entryNumber(cap_); });
    connect(time_, &QLineEdit::textChanged, this, [this] { ed_.v.cTime = entryNumber(time_); });
    connect(disc_, &QLineEdit::textChanged, this, [this] { ed_.v.cDisc = entryNumber(disc_); });
    connect(npk_, &QLineEdit::textChanged, this, [this] { ed_.cNPK = entryBytes(npk_); });
    connect(per_, &QLineEdit::textChanged, this, [this] { ed_.cPER = entryNumber(per_); });
    // Only filler_ is bound. In the exclusive group it turns off exactly when NO FILLER is chosen,
    // which sets NoFiller.
    connect(filler_, &QRadioButton::toggled, this,
            [this](bool on) { ed_.cFIL = on ? FillerChoice::Filler : FillerChoice::NoFiller; });
    for (int n = 0; n < 4; ++n) {
        connect(agg_[n], &QLineEdit::textChanged, this,
                [this, n] { ed_.v.cpAgg[n] = entryBytes(agg_[n]); });
        const std::pair<QLineEdit*, double*> nums[] = {
            {qty_[n], &ed_.v.cpQty[n]},       {big_[n], &ed_.v.cpBig[n]},
            {fast_[n], &ed_.v.cpFast[n]},     {slow_[n], &ed_.v.cpSlow[n]},
            {adjust_[n], &ed_.v.cpAdjust[n]}, {feed_[n], &ed_.v.cpFeed[n]}};
        for (const auto& [e, target] : nums) {
            // The entry and its target are copied into plain locals and captured by value.
            QLineEdit* field = e;
            double* value = target;
            connect(field, &QLineEdit::textChanged, this,
                    [field, value] { *value = entryNumber(field); });
        }
        // Leaving a quantity refreshes the total.
        connect(qty_[n], &QLineEdit::editingFinished, this, [this] {
            ed_.FORMQTY();
            showTotal();
        });
        // Leaving a material entry confirms its code through the picker.
        guardEntry(agg_[n], [this, n] { return materialAcceptable(n); });
    }
    guardEntry(code_, [this] { return ed_.codeAcceptable(hooks_.codeCheck); });
    guardEntry(name_, [this] { return ed_.nameAcceptable(); });

    connect(calc_, &QPushButton::clicked, this, &FormulaDialog::calculate);
    connect(save_, &QToolButton::clicked, this, &FormulaDialog::save);
    connect(cancel_, &QToolButton::clicked, this, &FormulaDialog::reject);
    connect(cancel_, &QWidget::customContextMenuRequested, this, &FormulaDialog::openUnlock);
}

void FormulaDialog::refresh() {
    const QSignalBlocker guard(this);
    auto set = [](QLineEdit* e, const QString& text) {
        // Signals are blocked so the rounded text is not written back. A weight of 12.345, shown
        // as 12.35, would otherwise become 12.35 in the editor.
        const QSignalBlocker b(e);
        e->setText(text);
    };
    set(code_, entryText(ed_.v.cCode));
    set(name_, entryText(ed_.v.cName));
    set(rmk_, entryText(ed_.v.cRmk));
    set(cap_, numberText(ed_.v.cCap, 2));
    set(time_, numberText(ed_.v.cTime, 0));
    set(disc_, numberText(ed_.v.cDisc, 0));
    set(npk_, entryText(ed_.cNPK));
    set(per_, numberText(ed_.cPER, 2));
    {
        const QSignalBlocker b1(filler_), b2(noFiller_);
        filler_->setChecked(ed_.cFIL == FillerChoice::Filler);
        noFiller_->setChecked(ed_.cFIL == FillerChoice::NoFiller);
    }
    for (int n = 0; n < 4; ++n) {
        // The codes shown here become the values a refused pick falls back to.
        aggAccepted_[n] = ed_.v.cpAgg[n];
        set(agg_[n], entryText(ed_.v.cpAgg[n]));
        set(qty_[n], numberText(ed_.v.cpQty[n], 2));
        set(big_[n], numberText(ed_.v.cpBig[n], 2));
        set(fast_[n], numberText(ed_.v.cpFast[n], 2));
        set(slow_[n], numberText(ed_.v.cpSlow[n], 2));
        set(adjust_[n], numberText(ed_.v.cpAdjust[n], 2));
        set(feed_[n], numberText(ed_.v.cpFeed[n], 1));
    }
    showTotal();
}

void FormulaDialog::showTotal() {
    total_->setText(fromCp874(ed_.cpFormQ));
    warning_->setText(fromCp874(ed_.cpWarning));
    warning_->setVisible(!ed_.cpWarning.empty());
    for (int n = 0; n < 4; ++n) {
        QPalette p = qty_[n]->palette();
        // Negative weights are drawn red. The others take the dialog's normal text colour, so a
        // weight that turns positive loses the red.
        p.setColor(QPalette::Text,
                   ed_.weightNegative(n) ? QColor(Qt::red) : palette().color(QPalette::Text));
        qty_[n]->setPalette(p);
    }
}

void FormulaDialog::applyLock() {
    // When locked, the code, capacity, panel entries, materials and quantities are read-only, and
    // the filler choice and Calculate are disabled. The name, times, remarks and the compensation,
    // adjust and feed columns stay editable.
    const bool open = ed_.lLock;
    for (QLineEdit* e : {code_, cap_, npk_, per_})
        e->setReadOnly(!open);
    for (int n = 0; n < 4; ++n) {
        agg_[n]->setReadOnly(!open);
        qty_[n]->setReadOnly(!open);
    }
    filler_->setEnabled(open);
    noFiller_->setEnabled(open);
    calc_->setEnabled(open);
}

void FormulaDialog::showEvent(QShowEvent* e) {
    DialogBase::showEvent(e);
    // The total is computed once, on the first show. Until then cpFormQ is empty, so refresh has
    // shown a blank total.
    if (!drawn_) {
        drawn_ = true;
        ed_.FORMQTY();
        showTotal();
    }
}

void FormulaDialog::calculate() {
    // Checked here as well, although the button is disabled while locked.
    if (!ed_.lLock)
        return;
    ed_.FORMCALC();
    // Redraws every entry, since FORMCALC changes codes, weights and possibly compensations.
    refresh();
}

bool FormulaDialog::materialAcceptable(int line) {
    // A read-only field is never changed, so it needs no look-up.
    if (agg_[line]->isReadOnly() || !hooks_.pickMaterial)
        return true;
    std::string code = ed_.v.cpAgg[line];
    // The picker starts from the typed code and replaces it with the chosen one.
    if (!hooks_.pickMaterial(this, code)) {
        const QSignalBlocker b(agg_[line]);
        // A refused pick restores the last accepted code in both the entry and the editor.
        // Returning false makes the guard pull the focus back.
        agg_[line]->setText(entryText(aggAccepted_[line]));
        ed_.v.cpAgg[line] = aggAccepted_[line];
        return false;
    }
    // The chosen code is kept trimmed and becomes the new fallback.
    ed_.v.cpAgg[line] = xbase::trimRight(code);
    aggAccepted_[line] = ed_.v.cpAgg[line];
    const QSignalBlocker b(agg_[line]);
    agg_[line]->setText(entryText(ed_.v.cpAgg[line]));
    return true;
}

void FormulaDialog::save() {
    // Save completes the check of the entry being left, as leaving it would.
    if (ed_.saveNeedsCheck() && !focusedEntryAcceptable(this))
        return;
    saved_ = true;
    accept();
}

void FormulaDialog::openUnlock() {
    // Locked while the prompt is open; only a matching code opens the fields again.
    ed_.lLock = false;
    const std::string entry = askUnlockCode(this);
    // With no supervisor hook the code compared against is empty, which FUNLOCK never accepts.
    ed_.FUNLOCK(entry, hooks_.supervisorCode ? hooks_.supervisorCode() : std::string());
    // Reapplied whatever the result, so a failed prompt also locks fields that were open.
    applyLock();
}

std::string askUnlockCode(QWidget* parent) {
    DialogBase dlg(u"  FORMULA AUDITION"_s, parent);
    dlg.setObjectName(u"funlock"_s);
    auto* layout = new QHBoxLayout(&dlg);
    layout->addWidget(new QLabel(u"PASSWORD"_s, &dlg));
    auto* pass = new QLineEdit(&dlg);
    pass->setObjectName(u"password"_s);
    // Up to six characters, upper-cased as typed, matching FUNLOCK's upper-cased comparison.
    makeUpperCase(pass, 6);
    layout->addWidget(pass);
    auto* ok = new QPushButton(u"OK"_s, &dlg);
    ok->setObjectName(u"ok"_s);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    // The result of exec is not looked at; the typed text is returned however the prompt is
    // closed.
    dlg.exec();
    return toCp874(pass->text());
}

} // namespace bp
