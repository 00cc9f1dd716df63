/*
 * Turns an edit into what an entry field keeps, and judges numeric text against a picture.
 * cleanEntryText walks the text once: it turns line breaks into blanks, drops control characters
 * and characters code page 874 cannot hold, and moves the cursor back one place for each unit
 * removed before it. cp874Holds tests a character by encoding it alone.
 */
#include "ui/widgets/entrytext.h"

#include "platform/cp874.h"

namespace bp {

namespace {

bool lineBreak(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool cp874Holds(QChar c) {
    // A real question mark also encodes as "?", so it is accepted before the comparison; any other
    // character that comes out as "?" counts as not held.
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
                // The pair becomes one blank: for "a\r\nb" with the cursor at 4, the text is "a b"
                // and the cursor moves back to 3.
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

bool NumberPicture::holds(QStringView text) const {
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    int before = 0;
    // With digits 3, decimals 1 and minus allowed, "-12.5" gives before 3 and after 1 and is held;
    // "-123" gives before 4 and is refused.
    if (i < t.size() && t[i] == u'-') {
        if (!minus)
            return false;
        ++i;
        ++before; // the sign takes a digit's place
    }
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80; ++i)
        ++before;
    if (before > digits)
        return false;
    // Ending here also takes "" and "-", the beginnings of a number.
    if (i == t.size())
        return true;
    if (t[i] != u'.' || decimals == 0)
        return false;
    ++i;
    int after = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 0x80; ++i)
        ++after;
    return i == t.size() && after <= decimals;
}

QString NumberPicture::widest(QChar digit) const {
    QString s(digits, digit);
    if (decimals > 0)
        s += u'.' + QString(decimals, digit);
    return s;
}

QString NumberPicture::widestNegative(QChar digit) const {
    if (!minus || digits < 1)
        return {};
    QString s = widest(digit);
    // The minus takes the first digit's place, so the text keeps its length: "888.88" becomes
    // "-88.88".
    s[0] = u'-';
    return s;
}

} // namespace bp
