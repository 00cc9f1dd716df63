// The font substitutions: the Windows faces of the settings file resolve to
// Thai faces, and Thai text has glyphs in them.
#include "app.h"
#include "app/application.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
QApplication& app() {
    // The substitutions go in before the toolkit reads fontconfig.
    return bp::test::guiApp([] { bp::useFontSubstitutions(nullptr); });
}
} // namespace

TEST(FontSubstitutions, WindowsFacesBecomeThaiFaces) {
    app();
    ASSERT_NE(qgetenv("FONTCONFIG_FILE"), QByteArray());
    const std::pair<QString, QString> cases[] = {
        {u"MS Sans Serif"_s, u"Loma"_s},
        {u"EucrosiaUPC"_s, u"Kinnari"_s},
        {u"Angsana New"_s, u"Laksaman"_s},
        {u"Courier New"_s, u"Tlwg Mono"_s},
    };
    for (const auto& [windows, thai] : cases) {
        QFont f(windows);
        EXPECT_EQ(QFontInfo(f).family(), thai) << windows.toStdString();
        EXPECT_TRUE(QFontMetrics(f).inFont(u'ก')) << windows.toStdString();
    }
    // The system's own configuration still serves faces outside the table.
    EXPECT_EQ(QFontInfo(QFont(u"Sawasdee"_s)).family(), u"Sawasdee"_s);
}
