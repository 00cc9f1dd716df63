#pragma once
// The table browse of every list of the system: a model over a work area in
// index order (rows marked deleted included), optionally scoped to the keys
// that begin with a prefix, and the view that shows it.
//
// The model never loads the table: it keeps a few blocks of rows around the
// ones the view asks for, and positions the area by skipping from the
// nearest known row (or the scope's top or bottom). The area stays on the
// current row between calls; code that moves the area calls followArea()
// (or refresh()) so that the highlight follows.

#include "xbase/expr.h"
#include "xbase/workspace.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace bp {

/// One column: its header and the text of the current record.
struct BrowseColumn {
    QString header;
    /// Text of the area's current record (the area is positioned for the call).
    std::function<QString(const xbase::WorkArea&)> text;
    int width = 100; // pixels
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;

    /// A field shown from its stored bytes (code page 874) without trailing
    /// blanks; dates as dd/mm/yyyy.
    static BrowseColumn field(QString header, const std::string& fieldName, int width = 100);
    /// A compiled expression evaluated on the row (the area standing for the
    /// selected one), formatted with a TRANSFORM picture when one is given;
    /// texts without trailing blanks, dates dd/mm/yyyy. Left-aligned: set
    /// `alignment` for number columns.
    static BrowseColumn expression(QString header, xbase::Expression expr, int width = 100,
                                   std::string picture = {});
};

/// Colours of one row, normal and highlighted (current row).
struct RowColors {
    QColor text = Qt::black;
    QColor background = Qt::white;
    QColor highlightedText = Qt::white;
    QColor highlightedBackground = QColor(0, 0, 128);
};
using RowColorFunction = std::function<RowColors(const xbase::WorkArea&)>;

class TableBrowseModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    /// The area must outlive the model.
    explicit TableBrowseModel(xbase::WorkArea& area, QObject* parent = nullptr);

    void setColumns(std::vector<BrowseColumn> columns);
    const std::vector<BrowseColumn>& columns() const { return columns_; }
    void setRowColors(RowColorFunction colors);
    /// Shows only the rows whose key (computed by key for the current record,
    /// normally the controlling index's key) begins with prefix. An empty
    /// prefix or key removes the scope.
    void setScope(std::string prefix, xbase::KeyFunction key);

    /// Re-reads the row count and the rows (other stations' changes show) and
    /// moves the highlight to the area's current record.
    void refresh();
    /// Moves the highlight to the area's current record without re-reading.
    /// A record outside the scope moves the area to the scope's first row.
    void followArea();

    /// Current (highlighted) row, -1 when the list is empty.
    int currentRow() const { return current_; }
    /// Makes a row current and moves the area onto it.
    void setCurrentRow(int row);
    /// Moves the area onto a row without changing the highlight; false when
    /// the row does not exist. Callers go back with restoreArea().
    bool positionArea(int row);
    /// Puts the area back on the current row.
    void restoreArea();

    /// Number of rows kept in memory (in blocks of kBlockRows, at least two).
    void setWindowSize(int rows) { windowSize_ = rows < 2 * kBlockRows ? 2 * kBlockRows : rows; }
    static constexpr int kBlockRows = 64;
    /// Records read by the model since it was made (for tests and benchmarks).
    std::uint64_t recordsRead() const { return recordsRead_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void currentRowChanged(int row);

private:
    struct CachedRow {
        std::uint32_t recno = 0;
        QStringList texts;
        RowColors colors;
    };

    bool inScope() const;
    bool gotoScopeTop() const;
    bool gotoScopeBottom() const;
    /// Row of the area's current record, -1 when outside the scope or at EOF.
    int rowOfArea() const;
    struct Block {
        int first = 0;
        std::vector<CachedRow> rows;
        std::uint64_t used = 0;
    };

    bool moveTo(int row) const;
    const CachedRow* cached(int row) const;
    Block& loadBlock(int first) const;
    int countRows() const;
    void dropCache();

    xbase::WorkArea& area_;
    std::vector<BrowseColumn> columns_;
    RowColorFunction colors_;
    std::string prefix_;
    xbase::KeyFunction key_;

    int count_ = 0;
    int current_ = -1;
    std::uint32_t currentRec_ = 0;
    int windowSize_ = 8 * kBlockRows;
    std::uint32_t scopeTopKeyNo_ = 0;
    bool scopeWalked_ = false; // the scope was counted by walking it
    static constexpr int kWalkLimit = 5000;
    // Recently shown rows in blocks, least recently used dropped first, so
    // that the view's visits to the current row and to the visible rows do
    // not evict each other.
    mutable std::vector<Block> blocks_;
    mutable std::uint64_t tick_ = 0;
    mutable std::uint64_t recordsRead_ = 0;
};

/// The list widget over a TableBrowseModel: one row per record, a fixed row
/// height, grid lines, header colours, the highlight on the current row.
class TableBrowse : public QTableView {
    Q_OBJECT
public:
    explicit TableBrowse(xbase::WorkArea& area, QWidget* parent = nullptr);

    TableBrowseModel& browseModel() { return model_; }
    void setColumns(std::vector<BrowseColumn> columns);
    void setRowColors(RowColorFunction colors) { model_.setRowColors(std::move(colors)); }
    void setScope(std::string prefix, xbase::KeyFunction key);
    void setHeaderColors(const QColor& text, const QColor& background);
    void setGridLines(bool on) { setShowGrid(on); }

    /// Called with the row on a double click (the row is made current first).
    void setDoubleClickHandler(std::function<void(int row)> h) { doubleClick_ = std::move(h); }
    /// Called on a right click anywhere on the list; the highlight does not move.
    void setRightClickHandler(std::function<void(int row)> h) { rightClick_ = std::move(h); }

    /// Re-reads the table and follows the area's current record.
    void refresh();
    /// Follows the area's current record (after the logic moved it).
    void followArea();
    void goTop();
    void goBottom();

    /// Rows the viewport shows at once (at least 1).
    int visibleRows() const;
    /// Scrolls so that the current row shows at a row position (1 = top).
    void showCurrentAt(int position);
    /// Row shown at the top of the viewport.
    int topRow() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showCurrent();
    TableBrowseModel model_;
    std::function<void(int)> doubleClick_;
    std::function<void(int)> rightClick_;
    bool syncing_ = false;
};

} // namespace bp
