// Timings of the table browse on a code table of 1,000,000 rows (by default):
// opening the list, jumping to the middle and the end, paging, following a
// seek, refreshing. Runs offscreen. Prints "name value unit".
//   browse_bench [ROWS] [DIR]
#include "ui/widgets/tablebrowse.h"
#include "xbase/workspace.h"

#include <QApplication>
#include <QScrollBar>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace bp;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the time elapsed since t in milliseconds, measured on the steady clock. Callers divide
// the result by 1000 to get seconds, or by a count of steps to get a per-step average.
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Flushes after each line so that a reader of piped output sees every figure as soon as it is
// measured, even if a later step fails.
void print(const char* name, double value, const char* unit) {
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Builds a code of eight zero-padded digits after "C", so text order matches numeric order. For
// example, codeOf(42) gives "C00000042".
std::string codeOf(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "C%08d", i);
    return b;
}

// The key is the stored text of field 0, CODE. The index is built with this function and later
// attached with it, so the two must agree.
xbase::KeyFunction codeKey() {
    return [](const xbase::WorkArea& a, xbase::Value& out) { out.setText(a.raw(0)); };
}

void build(const std::string& path, int rows) {
    xbase::Workspace::create(path, {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}});
    xbase::Workspace ws;
    xbase::WorkArea* a = ws.use(path, "CODES", xbase::OpenMode::Exclusive);
    if (!a) {
        std::fprintf(stderr, "browse_bench: cannot open %s\n", path.c_str());
        std::exit(1);
    }
    // Appended in a scattered order so that index order is not record order.
    for (int n = 0; n < rows; ++n) {
        // The product is taken in long long because n*7919 overflows int at a million rows
        // (999,999*7919 is about 7.9e9). For rows=10, n=1 gives 9 and n=2 gives 8. Because 7919 is
        // prime, every i appears exactly once unless rows is a multiple of 7919.
        const int i = static_cast<int>((static_cast<long long>(n) * 7919) % rows);
        a->append();
        a->put(0, xbase::Value::text(codeOf(i)));
        a->put(1, xbase::Value::text("NAME OF ROW " + std::to_string(i)));
    }
    // All rows are committed once, before the index is built over them.
    a->commit();
    a->createIndex(path, "CODE", codeKey());
    ws.closeAll();
}

// repaint draws the viewport synchronously, and processEvents then handles queued events. This
// makes each timing include the drawing.
void paint(TableBrowse& view) {
    view.viewport()->repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::filesystem::path dir = argc > 2
                                          ? std::filesystem::path(argv[2])
                                          : std::filesystem::temp_directory_path() / "browse_bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "CODES").string();

    // Must be set before QApplication is constructed, because the platform is chosen then; no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto t = Clock::now();
    // A table left in a given directory by an earlier run is used again.
    if (argc <= 2 || !std::filesystem::exists(dir / "CODES.dbf")) {
        build(path, rows);
        print("browse_build_table", msSince(t) / 1000.0, "s");
    }

    xbase::Workspace ws;
    xbase::WorkArea* area = ws.use(path, "CODES", xbase::OpenMode::Shared);
    // Attaches the existing index with the same key function that built it.
    area->addIndex(path, codeKey());
    area->goTop();

    t = Clock::now();
    // browse_open covers construction, column and colour setup, show and the first paint.
    TableBrowse view(*area);
    view.resize(640, 480);
    view.setColumns({BrowseColumn::field(QStringLiteral("Code"), "CODE", 120),
                     BrowseColumn::field(QStringLiteral("Name"), "NAME", 240)});
    view.setRowColors([](const xbase::WorkArea& a) {
        RowColors c;
        c.text = a.deleted() ? QColor(Qt::red) : QColor(Qt::black);
        return c;
    });
    view.show();
    paint(view);
    print("browse_open", msSince(t), "ms");
    print("browse_rows", view.browseModel().rowCount(), "rows");

    QScrollBar* bar = view.verticalScrollBar();
    t = Clock::now();
    // Scroll-bar values are used as row numbers here, so rows/2 aims at the middle row.
    bar->setValue(rows / 2);
    paint(view);
    print("browse_scroll_middle", msSince(t), "ms");

    t = Clock::now();
    bar->setValue(bar->maximum());
    paint(view);
    print("browse_scroll_end", msSince(t), "ms");

    // The jump to a third of the table counts as one of the 201 paints that the total is averaged
    // over.
    t = Clock::now();
    bar->setValue(rows / 3);
    paint(view);
    const int pages = 200;
    for (int i = 0; i < pages; ++i) {
        bar->setValue(bar->value() + view.visibleRows());
        paint(view);
    }
    print("browse_page_down", msSince(t) / (pages + 1), "ms/page");

    // Paints again without moving, so the rows drawn are the ones already loaded.
    t = Clock::now();
    for (int i = 0; i < 20; ++i)
        paint(view);
    print("browse_repaint_cached", msSince(t) / 20, "ms");

    t = Clock::now();
    // Moves the current row through the model one step at a time, with no paint.
    const int steps = 200;
    for (int i = 0; i < steps; ++i)
        view.browseModel().setCurrentRow(rows / 3 + i);
    print("browse_row_down", msSince(t) / steps, "ms/row");

    // The seek works on the work area directly, apart from the view. keyNo is timed on its own,
    // and followArea then brings the view to the area's record.
    t = Clock::now();
    area->seek(xbase::Value::text(codeOf(rows / 2 + 17)));
    print("browse_seek_middle", msSince(t), "ms");
    t = Clock::now();
    (void)area->keyNo();
    print("browse_keyno_middle", msSince(t), "ms");
    t = Clock::now();
    view.followArea();
    paint(view);
    print("browse_follow_seek_middle", msSince(t), "ms");

    t = Clock::now();
    view.refresh();
    paint(view);
    print("browse_refresh", msSince(t), "ms");

    // The count covers every step above, from the first paint onward.
    print("browse_records_read", static_cast<double>(view.browseModel().recordsRead()), "records");
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
    print("browse_peak_rss", static_cast<double>(ru.ru_maxrss) / 1024.0, "MiB");

    ws.closeAll();
    // A table in a directory named by the caller is kept for the next run.
    if (argc <= 2)
        std::filesystem::remove_all(dir);
    return 0;
}
