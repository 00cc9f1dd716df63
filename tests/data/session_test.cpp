#include "data/session.h"
#include "data/settings.h"
#include "platform/clock.h"
#include "xbase/expr.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bp;

// The session's environment is what every stored expression of the program is
// compiled against: the user, the settings globals, the value functions and
// the key compiler must all be reachable through it.
TEST(SessionEnvironment, StoredExpressionsReachUserSettingsAndValueFunctions) {
    Settings s;
    s.CSERIAL = "PLANT-07";
    s.CFORMAT = "999999.9";
    Session session(s);
    session.CUSER = "ADMIN";

    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"cUser+'/'+cSerial", "ADMIN/PLANT-07"},
        {"ZERO(7,4)", "0007"},
        {"ZERO2(12.34,8)", "000012.3"},
        {"DEC2BIN(5)", "00000101"},
        {"left(cSerial+space(10),10)", "PLANT-07  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xbase::evaluate(c.expression, session.environment()).str(), c.expected)
            << c.expression;
}

// DATE(), TIME(), SECONDS() and TDELAY() of stored expressions read and
// pause on the session's clock, so a test clock controls them all.
TEST(SessionEnvironment, DateTimeAndDelaysGoThroughTheSessionsClock) {
    Settings s;
    Session session(s);
    ManualClock clock(QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58)));
    session.setClock(clock);
    auto eval = [&](const char* e) { return xbase::evaluate(e, session.environment()); };
    EXPECT_EQ(eval("DTOC(DATE())").str(), "28/02/2026");
    EXPECT_EQ(eval("TIME()").str(), "23:59:58");
    EXPECT_EQ(eval("SECONDS()").num(), 86398);
    eval("TDELAY(2.5)");
    EXPECT_EQ(clock.pausedMs(), 2500);
    EXPECT_EQ(eval("DTOC(DATE())").str(), "01/03/2026");
    EXPECT_EQ(eval("TIME()").str(), "00:00:00");
}

TEST(SessionEnvironment, IndexesAreBuiltThroughTheCompiledKey) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("T")).toStdString();
    xbase::Workspace::create(path, {{"CODE", 'C', 4, 0}, {"QTY", 'N', 6, 1}});
    Settings s;
    Session session(s);
    auto* area = session.workspace().use(path, "T", xbase::OpenMode::Exclusive);
    ASSERT_NE(area, nullptr);
    const struct {
        const char* code;
        double qty;
    } rows[] = {{"b", 2}, {"C", 10}, {"a", 2}};
    for (const auto& r : rows) {
        ASSERT_TRUE(area->append());
        area->put("CODE", xbase::Value::text(r.code));
        area->put("QTY", xbase::Value::number(r.qty));
    }
    // STR() and SUBSTR() are beyond the engine's own key reader: only the
    // installed compiler builds this index.
    area->createIndex(path + "X", "STR(QTY,6,1)+SUBSTR(CODE,1,1)");
    std::string order;
    for (area->goTop(); !area->eof(); area->skip())
        order += area->get("CODE").str().substr(0, 1);
    EXPECT_EQ(order, "abC");
    EXPECT_TRUE(area->seek(xbase::Value::text("   2.0b")));
}
