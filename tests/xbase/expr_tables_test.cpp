// Stored expressions over real tables: the output records of a batch and
// index keys compiled by the expression language.

#include "engine_fixture.h"
#include "xbase/dates.h"
#include "xbase/expr.h"
#include "xbase/workspace.h"

#include <gtest/gtest.h>

using namespace xbase;
using enginetest::ScratchDir;

namespace {

// The serial is padded with ten blanks and cut to ten, so it always fills ten places. Each target
// goes through str(…,5,2): 100 needs six places and prints as "*****".
const char* const kBarcode =
    "left(cSerial+space(10),10)+detail->formula+dtos(batching->date)+batching->time"
    "+str(batching->target1,5,2)+str(batching->target2,5,2)+str(batching->target3,5,2)"
    "+str(batching->target4,5,2)+left(detail->agg3,1)";

// Layout: chr(2), the total, the four actuals twice, three blanks, the item, then CR LF. That is
// 1+9*7+3+4+2 = 73 characters, as the test checks.
const char* const kRemote =
    "chr(2)+str(batching->actual1+batching->actual2+batching->actual3+batching->actual4,7,2)"
    "+str(batching->actual1,7,2)+str(batching->actual2,7,2)+str(batching->actual3,7,2)"
    "+str(batching->actual4,7,2)+str(batching->actual1,7,2)+str(batching->actual2,7,2)"
    "+str(batching->actual3,7,2)+str(batching->actual4,7,2)+space(3)+batching->item"
    "+chr(13)+chr(10)";

// Eight fixed fields, then TARGET1..4 and ACTUAL1..4 as N(10,2), then LINK: seventeen fields in
// all.
std::vector<FieldDef> batchingFields() {
    std::vector<FieldDef> f = {{"INDENT", 'C', 24, 0}, {"INDENT2", 'C', 24, 0},
                               {"ITEM", 'C', 4, 0},    {"DOC_DATE", 'D', 8, 0},
                               {"DATE", 'D', 8, 0},    {"TIME", 'C', 8, 0},
                               {"STAFF", 'C', 6, 0},   {"STAT", 'C', 1, 0}};
    for (const char* p : {"TARGET", "ACTUAL"})
        for (int i = 1; i <= 4; ++i)
            f.push_back({std::string(p) + std::to_string(i), 'N', 10, 2});
    f.push_back({"LINK", 'C', 1, 0});
    return f;
}

struct Batch {
    const char* item;
    double target[4];
    double actual[4];
};

// An order line and its batches, opened in a workspace with the expression
// language installed.
class ExprTables : public ::testing::Test {
protected:
    // Creates both tables, installs the key compiler before the tables are opened, and appends one
    // committed and unlocked detail row. Every batch is linked to that row.
    void SetUp() override {
        Workspace::create(dir / "DETAIL", {{"INDENT", 'C', 24, 0},
                                           {"INDENT2", 'C', 24, 0},
                                           {"FORMULA", 'C', 10, 0},
                                           {"AGG1", 'C', 10, 0},
                                           {"AGG2", 'C', 10, 0},
                                           {"AGG3", 'C', 10, 0},
                                           {"AGG4", 'C', 10, 0}});
        Workspace::create(dir / "BATCHING", batchingFields());
        installKeyCompiler(ws, env);
        detail = ws.use(dir / "DETAIL");
        batching = ws.use(dir / "BATCHING");
        ASSERT_TRUE(detail && batching);
        ASSERT_TRUE(detail->append());
        detail->put("INDENT", Value::text("20261212130509ABCDEFGHIJ"));
        detail->put("INDENT2", Value::text("20261212130600KLMNOPQRST"));
        detail->put("FORMULA", Value::text("NPK15-15"));
        detail->put("AGG3", Value::text("POTASH"));
        detail->commit();
        detail->unlockAll();
    }

    void addBatch(const Batch& b) {
        ASSERT_TRUE(batching->append());
        // The batch copies its order-line keys from the detail row, which is still the current
        // detail record after SetUp.
        batching->put("INDENT", detail->get("INDENT"));
        batching->put("INDENT2", detail->get("INDENT2"));
        batching->put("ITEM", Value::text(b.item));
        // Every batch gets the same date and time, so the barcode differs between cases only in
        // its serial, targets and item.
        batching->put("DATE", Value::date(toDayNumber(2026, 12, 12)));
        batching->put("TIME", Value::text("13:05:09"));
        for (int i = 0; i < 4; ++i) {
            batching->put("TARGET" + std::to_string(i + 1), Value::number(b.target[i]));
            batching->put("ACTUAL" + std::to_string(i + 1), Value::number(b.actual[i]));
        }
        batching->commit();
        batching->unlockAll();
    }

    ScratchDir dir;
    Workspace ws;
    Environment env{&ws};
    WorkArea* detail = nullptr;
    WorkArea* batching = nullptr;
};

} // namespace

// Case 1, traced: "12345678" plus blanks gives "12345678  ", FORMULA is "NPK15-15  ", and the
// targets 10, 5.5, 100 and 0 give "10.00", " 5.50", "*****" and " 0.00". Case 2: the actuals sum
// to 39999.96, which needs eight places, so the total prints as seven stars. The targets print as
// "99.99", "-1.50", " 0.01" and "10.00", rounding half away from zero.
TEST_F(ExprTables, DefaultBarcodeAndRemoteRecordsOfABatch) {
    struct Case {
        Batch batch;
        const char* serial;
        std::string barcode, remote;
    } cases[] = {
        {{"0003", {10, 5.5, 100, 0}, {1000.5, 250.25, 0, 99.999}},
         "12345678",
         "12345678  NPK15-15  2026121213:05:0910.00 5.50***** 0.00P",
         std::string("\x02") + "1350.75" + "1000.50" + " 250.25" + "   0.00" + " 100.00" +
             "1000.50" + " 250.25" + "   0.00" + " 100.00" + "   " + "0003" + "\r\n"},
        // A total of five digits overflows its seven places; a long serial is cut.
        {{"0004", {99.994, -1.5, 0.005, 9.999}, {9999.99, 9999.99, 9999.99, 9999.99}},
         "ABCDEFGHIJKL",
         "ABCDEFGHIJNPK15-15  2026121213:05:0999.99-1.50 0.0110.00P",
         std::string("\x02") + "*******" + "9999.99" + "9999.99" + "9999.99" + "9999.99" +
             "9999.99" + "9999.99" + "9999.99" + "9999.99" + "   " + "0004" + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch.item);
        addBatch(c.batch);
        // Each case overwrites the same variable, so the second case does not see the first case's
        // serial.
        env.variables().set("cSerial", Value::text(c.serial));
        // Another table selected: the records name their areas.
        ws.select("DETAIL");
        // The expressions read whichever batching record is current, and the test relies on that
        // being the batch just added.
        const Value bar = evaluate(kBarcode, env);
        const Value rmt = evaluate(kRemote, env);
        EXPECT_EQ(bar.str(), c.barcode);
        EXPECT_EQ(rmt.str(), c.remote);
        EXPECT_EQ(rmt.str().size(), 73u);
    }
}

TEST_F(ExprTables, IndexesBuiltAndReopenedThroughCompiledKeys) {
    const Batch batches[] = {
        {"0002", {}, {3, 0, 0, 0}}, {"0001", {}, {20, 0, 0, 0}}, {"0003", {}, {-1, 0, 0, 0}}};
    for (const Batch& b : batches)
        addBatch(b);

    // A key beyond plain fields: the compiled key decides the order.
    batching->createIndex(dir / "BYACT", "STR(ACTUAL1,10,2)+ITEM");
    std::string order;
    // Keys, traced: 3 gives "      3.00", -1 gives "     -1.00" and 20 gives "     20.00". All
    // three first differ at the sixth character: blank, minus, then '2'.
    for (batching->goTop(); !batching->eof(); batching->skip())
        order += batching->get("ITEM").str() + " ";
    // Text order: the blank before "3.00" sorts below the minus of "-1.00".
    EXPECT_EQ(order, "0002 0003 0001 ");

    batching->createIndex(dir / "BATCHING", "INDENT+INDENT2+ITEM");
    ws.closeAll();

    // Reopened from disk: the key expression stored in the file is compiled again.
    batching = ws.use(dir / "BATCHING");
    ASSERT_TRUE(batching);
    // Indexes are numbered in the order they are added, so BATCHING is order 1 and BYACT is order
    // 2.
    batching->addIndex(dir / "BATCHING");
    batching->addIndex(dir / "BYACT");
    batching->setOrder(1);
    EXPECT_TRUE(
        batching->seek(Value::text("20261212130509ABCDEFGHIJ20261212130600KLMNOPQRST0002")));
    EXPECT_EQ(batching->get("ITEM").str(), "0002");
    batching->setOrder(2);
    // Only the ten-character STR part is given, so this seek matches on a key prefix.
    EXPECT_TRUE(batching->seek(Value::text("     20.00")));
    EXPECT_EQ(batching->get("ITEM").str(), "0001");
    // The expression text read back from the reopened file, which is the text it was compiled
    // from.
    EXPECT_EQ(batching->indexKey(2), "STR(ACTUAL1,10,2)+ITEM");
}
