#include "ui/widgets/entrytext.h"

#include "data/cp874.h"

namespace bp {

namespace {

bool lineBreak(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool cp874Holds(QChar c) {
    return c == u'?' || toCp874(QStringView(&c, 1)) != "?";
}

EntryText cleanEntryText(QStringView text, int cursor) {
    EntryText out;
    out.text.reserve(text.size());
    out.cursor = cursor;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool before = i < cursor;
        if (lineBreak(c)) {
            // CR LF is one line break.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
                if (i < cursor)
                    --out.cursor;
            }
            out.text.append(u' ');
        } else if (QChar::category(c) == QChar::Other_Control) {
            if (before)
                --out.cursor;
        } else if (!cp874Holds(QChar(c))) {
            out.refused = true;
            if (before)
                --out.cursor;
        } else {
            out.text.append(QChar(c));
        }
    }
    return out;
}

} // namespace bp
