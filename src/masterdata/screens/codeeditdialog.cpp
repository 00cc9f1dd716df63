/*
 * Builds a generic editor dialog from a CodeEditor's field spec: one label and line entry per
 * field, each entry writing its value back into the editor on every change. Code and name entries
 * are guarded so that leaving them runs the editor's checks. Save repeats the check for the
 * focused entry before accepting. The caller reads saved() after exec and passes it to the
 * editor's finish.
 */
#include "masterdata/screens/codeeditdialog.h"

#include "platform/cp874.h"
#include "ui/widgets/entryguard.h"
#include "ui/widgets/picturebutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace bp {

CodeEditDialog::CodeEditDialog(CodeEditor& editor, CodeEditHooks hooks, QWidget* parent)
    : DialogBase(QString::fromUtf8(editor.title()), parent), ed_(editor), hooks_(std::move(hooks)) {
    auto* grid = new QGridLayout;
    const auto& fields = ed_.spec().fields;
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const EditorField& f = fields[i];
        // An empty label leaves column 0 of that row empty.
        if (*f.label)
            grid->addWidget(new QLabel(QString::fromUtf8(f.label), this), i, 0,
                            Qt::AlignLeft | Qt::AlignTop);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(f.name));
        const int width = ed_.width(i);
        const xbase::Value& v = ed_.value(i);
        if (f.kind == EditorField::Number) {
            // The entry fits the table's field: digits before and after the point.
            const int decimals = ed_.decimals(i);
            // The field width includes the point and the decimals. Width 8 with 2 decimals allows
            // 5 digits, an unknown width (0) allows 9, and a width too small for any digit still
            // allows 1.
            const int digits = width > 0 ? width - (decimals > 0 ? decimals + 1 : 0) : 9;
            makeNumeric(e, digits > 0 ? digits : 1, decimals, false);
            e->setText(numberText(v.num(), decimals));
            connect(e, &QLineEdit::textChanged, this,
                    [this, e, i] { ed_.setValue(i, xbase::Value::number(entryNumber(e))); });
        } else {
            if (f.kind == EditorField::Code)
                makeUpperCase(e, width);
            else
                makeTextEntry(e, width);
            e->setText(entryText(v.str()));
            // Text is kept as code page 874 bytes, converted from the entry on each change.
            connect(e, &QLineEdit::textChanged, this,
                    [this, e, i] { ed_.setValue(i, xbase::Value::text(entryBytes(e))); });
        }
        if (f.kind == EditorField::Code)
            guardEntry(e, [this] { return ed_.codeAcceptable(hooks_.codeCheck); });
        else if (f.kind == EditorField::Name)
            guardEntry(e, [this] { return ed_.nameAcceptable(); });
        // Codes and numbers are sized by their helpers; free text is wide
        // enough for the field, within reason.
        if (f.kind != EditorField::Number && f.kind != EditorField::Code) {
            // The width in characters falls back to 12 when unknown and is kept between 8 and 50.
            // A 100-character field gets a 50-character entry, and a 5-character field gets an
            // 8-character one.
            const int chars = std::clamp(width > 0 ? width : 12, 8, 50);
            e->setMinimumWidth(e->fontMetrics().averageCharWidth() * chars + 12);
        }
        grid->addWidget(e, i, 1);
        entries_.push_back(e);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = makeSaveButton(this);
    save->setObjectName(u"save"_s);
    buttons->addWidget(save);
    // The password and rights buttons exist only when the caller set their hooks.
    if (hooks_.setPassword) {
        auto* b = new PictureButton(u".\\library\\PopPass.bmp"_s, cp874("กำหนดรหัสผ่าน"), this);
        b->setObjectName(u"password"_s);
        connect(b, &QToolButton::clicked, this, [this] { hooks_.setPassword(this); });
        buttons->addWidget(b);
    }
    if (hooks_.setRights) {
        auto* b = new PictureButton(u".\\library\\PopTrus.bmp"_s, cp874("กำหนดอำนาจ"), this);
        b->setObjectName(u"rights"_s);
        connect(b, &QToolButton::clicked, this, [this] { hooks_.setRights(this); });
        buttons->addWidget(b);
    }
    auto* cancel = makeCancelButton(this);
    cancel->setObjectName(u"cancel"_s);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    connect(save, &QToolButton::clicked, this, &CodeEditDialog::save);
    connect(cancel, &QToolButton::clicked, this, &CodeEditDialog::reject);

    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);
}

CodeEditDialog::~CodeEditDialog() {
    // Marks every guard released, so focus leaving the entries while the dialog is torn down runs
    // no checks.
    releaseEntryGuards(this);
}

void CodeEditDialog::save() {
    // With a blank code, Save closes without a check, and finish then stores nothing.
    if (ed_.saveNeedsCheck() && !focusedEntryAcceptable(this))
        return;
    // Set before accept so the caller can read it once exec returns.
    saved_ = true;
    accept();
}

} // namespace bp
