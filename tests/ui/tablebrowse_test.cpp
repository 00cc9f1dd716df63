/*
 * Tests TableBrowseModel, a Qt table model over an indexed xbase work area, and the TableBrowse
 * view built on it, using in-memory MemArea tables plus one pair of disk workspaces. The model
 * loads records in windows around the rows asked for and counts them in recordsRead(), keeps the
 * area's record on the current row, caches row contents until refresh(), and can limit rows to
 * keys with a given prefix through setScope. The current row and the area's position are kept in
 * step both ways: setCurrentRow moves the area, followArea reads the area's position back, and
 * each emits currentRowChanged.
 */
#include "app.h"
#include "ui/widgets/tablebrowse.h"

#include "memarea.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace bp;
using bp::test::MemArea;

namespace {

// Returns field 0 of the current record without its trailing blanks, e.g. "B1" padded to the field
// width gives "B1"; an all-blank field makes find_last_not_of return npos, npos + 1 wraps to 0 and
// the whole string is erased.
std::string code(const xbase::WorkArea& a) {
    std::string s(a.raw(0));
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Reads what a view would show in the cell, trimmed because character fields come back padded to
// their width.
QString cell(const TableBrowseModel& m, int row, int col = 0) {
    return m.data(m.index(row, col), Qt::DisplayRole).toString().trimmed();
}

std::vector<BrowseColumn> codeAndName() {
    return {BrowseColumn::field(QStringLiteral("Code"), "CODE", 80),
            BrowseColumn::field(QStringLiteral("Name"), "NAME", 160)};
}

// Codes are zero-padded to eight digits, e.g. 42 becomes "00000042", so text order in the index
// equals numeric order and index row i holds code i, while record 1 holds code n-1.
MemArea bigTable(int n) {
    MemArea a = MemArea::codeTable("BIG", 8, 12);
    a.reserve(static_cast<std::size_t>(n));
    // Appended in reverse so that index order differs from record order.
    for (int i = n - 1; i >= 0; --i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08d", i);
        a.addRow({buf, "ROW " + std::to_string(i)});
    }
    // The index is rebuilt after the rows are added; other tests likewise call reindex after
    // addRow before relying on index order.
    a.reindex();
    return a;
}

// Index order is A1, B1, B2, B3, C1, D1; only B2 gets the second addRow argument set, and the
// scope test later reads that record back as deleted().
MemArea smallTable() {
    MemArea a = MemArea::codeTable("SMALL");
    for (const char* c : {"C1", "A1", "B2", "B1", "B3", "D1"})
        a.addRow({c, std::string("NAME ") + c}, std::string_view(c) == "B2");
    a.reindex();
    return a;
}

} // namespace

// The total under 1000 at the end includes refresh(), so counting all 200000 rows must not read
// them one by one as recordsRead counts reads, and no single lookup may read more than the 100-row
// window.
TEST(TableBrowseModel, ReadsOnlyAWindowAroundTheRowsAskedFor) {
    MemArea area = bigTable(200000);
    TableBrowseModel m(area);
    m.setWindowSize(100);
    m.setColumns(codeAndName());
    area.goTop();
    m.refresh();
    ASSERT_EQ(m.rowCount(), 200000);
    EXPECT_EQ(m.currentRow(), 0);

    struct Case {
        int row;
    } cases[] = {{0}, {99999}, {100000}, {199999}, {199950}, {5}, {123456}};
    // The cases visit the first and last rows, both sides of the middle and rows near ones already
    // read, each checked against its own read count.
    for (const Case& c : cases) {
        const std::uint64_t before = m.recordsRead();
        char want[16];
        std::snprintf(want, sizeof want, "%08d", c.row);
        EXPECT_EQ(cell(m, c.row), QString::fromLatin1(want));
        EXPECT_EQ(cell(m, c.row, 1), QStringLiteral("ROW %1").arg(c.row));
        EXPECT_LE(m.recordsRead() - before, 100u) << c.row;
        // Reading rows never moves the area off the current row.
        EXPECT_EQ(code(area), "00000000");
    }
    EXPECT_LT(m.recordsRead(), 1000u);
}

// setCurrentRow and followArea each emit currentRowChanged once, so the signal list must be
// exactly 4321 then 777.
TEST(TableBrowseModel, CurrentRowMovesTheAreaAndFollowsIt) {
    MemArea area = bigTable(5000);
    TableBrowseModel m(area);
    m.setColumns(codeAndName());
    m.refresh();
    std::vector<int> signalled;
    QObject::connect(&m, &TableBrowseModel::currentRowChanged,
                     [&](int row) { signalled.push_back(row); });

    m.setCurrentRow(4321);
    EXPECT_EQ(code(area), "00004321");
    // Row 10 lies far from row 4321, so the model moves the area to read it and must put it back
    // on the current record.
    cell(m, 10); // loads a far window; the area comes back
    EXPECT_EQ(code(area), "00004321");

    area.seek(xbase::Value::text("00000777"));
    m.followArea();
    EXPECT_EQ(m.currentRow(), 777);
    EXPECT_EQ(signalled, (std::vector<int>{4321, 777}));

    // Highlighted colours go to the current row only.
    m.setRowColors([](const xbase::WorkArea&) {
        RowColors c;
        c.background = Qt::lightGray;
        c.highlightedBackground = Qt::green;
        return c;
    });
    EXPECT_EQ(m.data(m.index(777, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(m.data(m.index(778, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::lightGray));
}

// The key function reads the raw code, so prefix "B" keeps B1, B2 and B3; deleted B2 stays in the
// list and the colour callback sees it as deleted, so the area is on each row's record when the
// callback runs.
TEST(TableBrowseModel, ScopeShowsOnlyKeysWithThePrefixDeletedOnesIncluded) {
    MemArea area = smallTable();
    TableBrowseModel m(area);
    m.setColumns(codeAndName());
    m.setRowColors([](const xbase::WorkArea& a) {
        RowColors c;
        c.text = a.deleted() ? Qt::red : Qt::black;
        return c;
    });
    area.goTop(); // A1, outside the scope
    // Setting a scope recounts at once, without refresh().
    m.setScope("B", [](const xbase::WorkArea& a, xbase::Value& out) {
        out = xbase::Value::text(std::string(a.raw(0)));
    });
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(cell(m, 0), QStringLiteral("B1"));
    EXPECT_EQ(cell(m, 1), QStringLiteral("B2"));
    EXPECT_EQ(cell(m, 2), QStringLiteral("B3"));
    EXPECT_EQ(m.data(m.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(m.data(m.index(2, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    // The area was outside the scope: it moved to the scope's first row.
    EXPECT_EQ(m.currentRow(), 0);
    EXPECT_EQ(code(area), "B1");
    m.setCurrentRow(2);
    EXPECT_EQ(code(area), "B3");

    // A scope nothing matches is an empty list.
    m.setScope("Q", [](const xbase::WorkArea& a, xbase::Value& out) {
        out = xbase::Value::text(std::string(a.raw(0)));
    });
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.currentRow(), -1);
    EXPECT_EQ(cell(m, 0), QString());
}

// After AA is added it sorts into index row 1, yet the model still shows the cached B1 there until
// refresh() recounts to 7 and reloads.
TEST(TableBrowseModel, RefreshShowsRowsAnotherStationAdded) {
    MemArea area = smallTable();
    TableBrowseModel m(area);
    m.setColumns(codeAndName());
    area.goTop();
    m.refresh();
    ASSERT_EQ(m.rowCount(), 6);
    EXPECT_EQ(cell(m, 1), QStringLiteral("B1"));
    area.addRow({"AA", "ADDED ELSEWHERE"});
    area.reindex();
    area.goTop();
    EXPECT_EQ(cell(m, 1), QStringLiteral("B1")); // cached until refreshed
    m.refresh();
    EXPECT_EQ(m.rowCount(), 7);
    EXPECT_EQ(cell(m, 1), QStringLiteral("AA"));
    EXPECT_EQ(cell(m, 1, 1), QStringLiteral("ADDED ELSEWHERE"));
}

TEST(TableBrowse, ClicksReachTheHandlersAndTheHighlight) {
    bp::test::guiApp();
    MemArea area = bigTable(300);
    TableBrowse view(area);
    view.resize(400, 300);
    view.setColumns(codeAndName());
    view.setHeaderColors(Qt::white, Qt::red);
    view.show();
    // Processing events lets the shown view lay itself out, so visualRect gives real cell
    // positions.
    QApplication::processEvents();

    int doubled = -1;
    int rightClicks = 0;
    view.setDoubleClickHandler([&](int row) { doubled = row; });
    view.setRightClickHandler([&](int) { ++rightClicks; });

    // A left click selects the row and moves the area there; a right click only calls the
    // right-click handler and leaves the current row at 3; a double click both moves the area and
    // passes the row to its handler.
    const QRect third = view.visualRect(view.model()->index(3, 1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(view.browseModel().currentRow(), 3);
    EXPECT_EQ(code(area), "00000003");

    const QRect fifth = view.visualRect(view.model()->index(5, 0));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, fifth.center());
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(view.browseModel().currentRow(), 3);

    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, fifth.center());
    EXPECT_EQ(doubled, 5);
    EXPECT_EQ(code(area), "00000005");

    QTest::keyClick(view.viewport(), Qt::Key_Down);
    EXPECT_EQ(code(area), "00000006");
    // End must reach the last of the 300 rows, code 00000299, and Home the first.
    QTest::keyClick(view.viewport(), Qt::Key_End);
    EXPECT_EQ(code(area), "00000299");
    QTest::keyClick(view.viewport(), Qt::Key_Home);
    EXPECT_EQ(code(area), "00000000");

    // The logic moves the area; the list follows and can place the row.
    area.seek(xbase::Value::text("00000150"));
    view.followArea();
    EXPECT_EQ(view.browseModel().currentRow(), 150);
    ASSERT_GE(view.visibleRows(), 4);
    // Positions count from 1: with row 147 on top, visible rows are 147, 148, 149, 150, so 150 is
    // the fourth; the assertion before it makes sure four rows fit.
    view.showCurrentAt(4);
    EXPECT_EQ(view.topRow(), 147);
}

// Two workspaces open the same table and index; the second appends A and E and deletes D, and
// after refresh() the first lists A, B, D, E, F with the deleted D still present, while the
// highlight follows record D from row 1 to row 2.
TEST(TableBrowseOnTables, RefreshShowsAnotherStationsAppendsAndMarks) {
    bp::test::guiApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/CODES";
    // Two character fields, CODE of width 10 and NAME of width 20, with no decimals.
    xbase::Workspace::create(path, {{"CODE", 'C', 10, 0}, {"NAME", 'C', 20, 0}});
    const xbase::KeyFunction key = [](const xbase::WorkArea& a, xbase::Value& out) {
        out.setText(a.raw(0));
    };
    // Each write is append, fill both fields, commit, then unlockAll, in that order.
    auto add = [](xbase::WorkArea& a, const char* code) {
        ASSERT_TRUE(a.append());
        a.put(0, xbase::Value::text(code));
        a.put(1, xbase::Value::text(std::string("NAME ") + code));
        a.commit();
        a.unlockAll();
    };

    // Two stations on the same files.
    xbase::Workspace here;
    xbase::Workspace there;
    xbase::WorkArea* mine = here.use(path, "CODES");
    ASSERT_NE(mine, nullptr);
    mine->createIndex(path, "CODE", key);
    for (const char* c : {"B", "D", "F"})
        add(*mine, c);
    xbase::WorkArea* theirs = there.use(path, "CODES");
    ASSERT_NE(theirs, nullptr);
    // The second workspace attaches the index the first created with addIndex instead of creating
    // it again, so both use one index file.
    theirs->addIndex(path, key);

    mine->goTop();
    TableBrowseModel m(*mine);
    m.setColumns(codeAndName());
    m.refresh();
    ASSERT_EQ(m.rowCount(), 3);
    m.setCurrentRow(1);
    EXPECT_EQ(code(*mine), "D");

    add(*theirs, "A");
    add(*theirs, "E");
    ASSERT_TRUE(theirs->seek(xbase::Value::text("D")));
    // The record is locked before it is marked deleted and committed; the assertion makes the test
    // stop if the lock is refused.
    ASSERT_TRUE(theirs->lockRecord());
    theirs->setDeleted(true);
    theirs->commit();
    theirs->unlockAll();

    m.refresh();
    ASSERT_EQ(m.rowCount(), 5);
    const QString expected[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D"),
                                QStringLiteral("E"), QStringLiteral("F")};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(cell(m, row), expected[row]) << row;
    // The highlight stays on its record, which moved down one row.
    EXPECT_EQ(m.currentRow(), 2);
    EXPECT_EQ(code(*mine), "D");
    EXPECT_TRUE(mine->deleted());
}

// With 300 A codes before and 300 C codes after, the B scope must hold exactly inScope rows; e.g.
// 7000 rows put B103500 at row 3500 and 4 rows put B100002 at row 2, and refresh() must keep that
// row and leave the area on that record.
TEST(TableBrowseModel, SmallAndLargeScopesCountAndFollowAlike) {
    // A small scope is walked, a large one measured by index positions.
    for (int inScope : {4, 7000}) {
        MemArea area = MemArea::codeTable("SCOPED", 10, 10);
        // Adding 100000 gives every number six digits, so text order matches numeric order, e.g.
        // A100000 to A100299.
        for (int i = 0; i < 300; ++i)
            area.addRow({"A" + std::to_string(100000 + i)});
        for (int i = 0; i < inScope; ++i)
            area.addRow({"B" + std::to_string(100000 + i)});
        for (int i = 0; i < 300; ++i)
            area.addRow({"C" + std::to_string(100000 + i)});
        area.reindex();
        TableBrowseModel m(area);
        m.setColumns(codeAndName());
        m.setScope("B", [](const xbase::WorkArea& a, xbase::Value& out) {
            out = xbase::Value::text(std::string(a.raw(0)));
        });
        ASSERT_EQ(m.rowCount(), inScope);
        EXPECT_EQ(cell(m, inScope - 1),
                  QString::fromStdString("B" + std::to_string(100000 + inScope - 1)));
        area.seek(xbase::Value::text("B" + std::to_string(100000 + inScope / 2)));
        m.followArea();
        EXPECT_EQ(m.currentRow(), inScope / 2) << inScope;
        m.refresh();
        EXPECT_EQ(m.currentRow(), inScope / 2) << inScope;
        EXPECT_EQ(code(area), "B" + std::to_string(100000 + inScope / 2));
    }
}

// The expressions are compiled against the area and evaluated on each row: CODE is six wide, so
// "A" plus "!" gives "A" followed by five blanks and "!", and A's QTY 1234.00 times 2 is formatted
// by "999,999.99" as "  2,468.00", ten characters, while B's 1.50 times 2 shows as "3.00" once
// trimmed.
TEST(TableBrowseModel, ExpressionColumnsEvaluateOnEachRow) {
    MemArea area("STOCK", {{"CODE", 'C', 6, 0}, {"QTY", 'N', 10, 2}},
                 [](const MemArea& m) { return m.text(0); });
    area.addRow({"B", "      1.50"});
    area.addRow({"A", "   1234.00"});
    area.reindex();
    xbase::Environment env;
    TableBrowseModel m(area);
    m.setColumns({BrowseColumn::expression(QStringLiteral("Code"),
                                           xbase::Expression::compileFor("CODE+'!'", env, area)),
                  BrowseColumn::expression(QStringLiteral("Qty"),
                                           xbase::Expression::compileFor("QTY*2", env, area), 80,
                                           "999,999.99")});
    m.refresh();
    EXPECT_EQ(cell(m, 0), QStringLiteral("A     !"));
    EXPECT_EQ(cell(m, 1, 1), QStringLiteral("3.00"));
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("  2,468.00"));
}
