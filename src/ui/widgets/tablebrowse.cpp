/*
 * Builds browse columns, a caching table model over a work area, and the view that shows it. The
 * model shares the area with the rest of the program: each read positions it through moveTo or the
 * scope helpers, then puts it back on a saved record, so the area rests on the current row. Rows
 * are read kBlockRows at a time into blocks_, the least recently used block dropped first, and
 * refresh recounts and drops them all. The view forwards its current-index changes to
 * setCurrentRow and follows the model's currentRowChanged signal, with syncing_ stopping the echo.
 */
#include "ui/widgets/tablebrowse.h"

#include "platform/cp874.h"
#include "xbase/format.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace bp {

BrowseColumn BrowseColumn::field(QString header, const std::string& fieldName, int width) {
    // -2 marks the field index as not yet looked up; it is shared so every copy of the text
    // callable reuses the one lookup made on the first call.
    auto index = std::make_shared<int>(-2);
    BrowseColumn c;
    c.header = std::move(header);
    c.width = width;
    c.text = [index, fieldName](const xbase::WorkArea& area) {
        if (*index == -2)
            *index = area.fieldIndex(fieldName);
        // Any negative index yields an empty cell on every later call too.
        if (*index < 0)
            return QString();
        const std::string_view raw = area.raw(*index);
        if (area.fields()[static_cast<std::size_t>(*index)].type == 'D') {
            // Dates take eight stored bytes yyyymmdd, shown as dd/mm/yyyy; any other size or an
            // all-blank value shows empty.
            if (raw.size() != 8 || raw.find_first_not_of(' ') == std::string_view::npos)
                return QString();
            return fromCp874(std::string(raw.substr(6, 2)) + '/' + std::string(raw.substr(4, 2)) +
                             '/' + std::string(raw.substr(0, 4)));
        }
        // Character fields are shown without their padding blanks.
        const auto end = raw.find_last_not_of(' ');
        // An all-blank value gives an empty text.
        return fromCp874(end == std::string_view::npos ? std::string_view()
                                                       : raw.substr(0, end + 1));
    };
    if (!fieldName.empty())
        c.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return c;
}

BrowseColumn BrowseColumn::expression(QString header, xbase::Expression expr, int width,
                                      std::string picture) {
    BrowseColumn c;
    c.header = std::move(header);
    c.width = width;
    c.text = [expr = std::move(expr), picture = std::move(picture)](const xbase::WorkArea& area) {
        xbase::Value v;
        expr.evalIn(area, v);
        std::string s;
        // A picture wins; a date without one gets the dd/mm/yyyy mask; anything else uses
        // displayText.
        if (!picture.empty())
            s = xbase::transform(v, picture);
        else if (v.isDate())
            s = xbase::transform(v, "99/99/9999");
        else
            s = xbase::displayText(v);
        if (v.isText())
            s.erase(s.find_last_not_of(' ') + 1);
        return fromCp874(s);
    };
    return c;
}

// ---------------------------------------------------------------- model

TableBrowseModel::TableBrowseModel(xbase::WorkArea& area, QObject* parent)
    : QAbstractTableModel(parent), area_(area) {}

void TableBrowseModel::setColumns(std::vector<BrowseColumn> columns) {
    // The reset makes views re-read headers and counts; cached texts were built for the old
    // columns.
    beginResetModel();
    columns_ = std::move(columns);
    dropCache();
    endResetModel();
}

void TableBrowseModel::setRowColors(RowColorFunction colors) {
    colors_ = std::move(colors);
    dropCache();
    // Colours are cached with each row, so the cache goes and every cell is announced changed.
    if (count_ > 0)
        emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
}

void TableBrowseModel::setScope(std::string prefix, xbase::KeyFunction key) {
    prefix_ = std::move(prefix);
    // An empty prefix discards the key and a missing key clears the prefix, so key_ being set
    // always means a non-empty prefix.
    key_ = prefix_.empty() ? xbase::KeyFunction() : std::move(key);
    if (!key_)
        prefix_.clear();
    refresh();
}

void TableBrowseModel::dropCache() {
    blocks_.clear();
}

bool TableBrowseModel::inScope() const {
    if (area_.eof())
        return false;
    if (!key_)
        return true;
    xbase::Value k;
    key_(area_, k);
    // Only the first prefix_.size() characters of the key are compared; a key shorter than the
    // prefix fails.
    return k.str().compare(0, prefix_.size(), prefix_) == 0;
}

bool TableBrowseModel::gotoScopeTop() const {
    if (!key_) {
        area_.goTop();
        return !area_.eof();
    }
    area_.seek(xbase::Value::text(prefix_));
    // inScope decides whether the seek landed on a row of the scope.
    return inScope();
}

bool TableBrowseModel::gotoScopeBottom() const {
    if (!key_) {
        area_.goBottom();
        return !area_.eof();
    }
    // Soft-seek past every key with the prefix, then step back.
    std::string next = prefix_;
    // Trailing 0xFF bytes cannot be raised, so they are dropped first: prefix "AB\xFF" becomes
    // "AB", then "AC", above every key beginning with the prefix.
    while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF)
        next.pop_back();
    // A prefix of only 0xFF bytes has no successor, so the table's last key is taken.
    if (next.empty()) {
        area_.goBottom();
    } else {
        next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
        area_.seek(xbase::Value::text(next), true);
        // The soft seek stops at the first key at or past the successor; one step back is the
        // scope's last row when the scope has any.
        area_.skip(-1);
    }
    return inScope();
}

int TableBrowseModel::rowOfArea() const {
    if (!inScope())
        return -1;
    const std::uint32_t rec = area_.recNo();
    // A record the list has shown recently needs no counting.
    if (rec == currentRec_ && current_ >= 0 && current_ < count_)
        return current_;
    // Next the cached blocks, which hold each loaded row's record number.
    for (const Block& b : blocks_)
        for (std::size_t i = 0; i < b.rows.size(); ++i)
            if (b.rows[i].recno == rec)
                return b.first + static_cast<int>(i);
    long row = -1;
    if (key_ && scopeWalked_) {
        // A small scope is walked from its top: the index position of a key
        // costs as much as the rows before it in the whole table.
        gotoScopeTop();
        for (long r = 0; r < count_ && inScope(); ++r, area_.skip(1))
            if (area_.recNo() == rec) {
                row = r;
                break;
            }
        // The walk moved the area; return it to the record being looked for.
        area_.go(rec);
    } else {
        area_.go(rec);
        // keyNo is treated as the 1-based index position (row = k - 1 unscoped); 0 counts as not
        // found.
        const std::uint32_t k = area_.keyNo();
        if (k == 0)
            return -1;
        // Example: key number 1205 with scopeTopKeyNo_ 1200 is row 5.
        row = key_ ? static_cast<long>(k) - static_cast<long>(scopeTopKeyNo_)
                   : static_cast<long>(k) - 1;
    }
    // A position outside 0..count_-1 means the record is not a row the count knows.
    return row >= 0 && row < count_ ? static_cast<int>(row) : -1;
}

int TableBrowseModel::countRows() const {
    // countRows is const but records how the scope was counted, which rowOfArea later reads.
    auto* self = const_cast<TableBrowseModel*>(this);
    self->scopeWalked_ = false;
    // Unscoped, every record is a row, deleted ones included, so the record count is the row
    // count.
    if (!key_)
        return static_cast<int>(area_.recCount());
    if (!gotoScopeTop())
        return 0;
    // Count a small scope by walking it; a large one by index positions.
    int n = 1;
    // n counts rows found, the top included: a 3-row scope leaves the loop with n = 3 when the
    // fourth step fails inScope.
    for (; n <= kWalkLimit; ++n) {
        area_.skip(1);
        if (!inScope())
            break;
    }
    // n reaches kWalkLimit + 1 only when the scope has more rows than the limit.
    if (n <= kWalkLimit) {
        self->scopeWalked_ = true;
        return n;
    }
    gotoScopeTop();
    const std::uint32_t top = area_.keyNo();
    self->scopeTopKeyNo_ = top;
    if (!gotoScopeBottom())
        return 0;
    // Last key number minus first plus one: key numbers 1200 to 9199 give 8000 rows.
    return static_cast<int>(area_.keyNo() - top + 1);
}

bool TableBrowseModel::moveTo(int row) const {
    if (row < 0 || row >= count_)
        return false;
    // Start from whichever known row is nearest: a cached row, the current
    // row, the scope's top or its bottom.
    struct Start {
        long distance;
        int from;
        std::uint32_t recno; // 0: top, UINT32_MAX: bottom
    };
    // The default start is the scope's top, whose distance is the row number itself.
    Start best{row, 0, 0};
    auto consider = [&](int from, std::uint32_t recno) {
        const long d = std::labs(static_cast<long>(row) - from);
        if (d < best.distance)
            best = {d, from, recno};
    };
    consider(count_ - 1, UINT32_MAX);
    if (current_ >= 0)
        consider(current_, currentRec_);
    for (const Block& b : blocks_) {
        if (b.rows.empty())
            continue;
        // A block holding the row gives distance 0, which nothing beats, so the search stops
        // there.
        if (row >= b.first && row < b.first + static_cast<int>(b.rows.size())) {
            consider(row, b.rows[static_cast<std::size_t>(row - b.first)].recno);
            break;
        }
        // Otherwise each block's first and last rows are candidates.
        consider(b.first, b.rows.front().recno);
        consider(b.first + static_cast<int>(b.rows.size()) - 1, b.rows.back().recno);
    }
    bool ok;
    if (best.recno == 0)
        ok = gotoScopeTop();
    else if (best.recno == UINT32_MAX)
        ok = gotoScopeBottom();
    else {
        area_.go(best.recno);
        ok = !area_.eof();
    }
    if (!ok)
        return false;
    // A negative count walks back: from the bottom of 1000 rows to row 995 is skip(-4).
    if (row != best.from)
        area_.skip(row - best.from);
    // Running off the top sets bof and running off the scope fails inScope; either way the row is
    // not where the count put it.
    return !area_.bof() && inScope();
}

TableBrowseModel::Block& TableBrowseModel::loadBlock(int first) const {
    // The window holds windowSize_/kBlockRows blocks, never fewer than two: the default 8*64 rows
    // gives 8.
    const auto capacity = static_cast<std::size_t>(std::max(2, windowSize_ / kBlockRows));
    // When full, the block with the oldest use tick is dropped; the returned reference holds only
    // until the next loadBlock erases or reallocates.
    if (blocks_.size() >= capacity) {
        const auto lru =
            std::min_element(blocks_.begin(), blocks_.end(),
                             [](const Block& a, const Block& b) { return a.used < b.used; });
        blocks_.erase(lru);
    }
    Block block;
    block.first = first;
    // The area is saved and restored so reading a block never moves the current row.
    const std::uint32_t saved = area_.recNo();
    // The last block may be short: with 150 rows the block at 128 holds 22.
    const int n = std::min(kBlockRows, count_ - first);
    // If the first row cannot be reached the block stays empty and its rows read as missing until
    // the cache is dropped.
    if (n > 0 && moveTo(first)) {
        block.rows.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                area_.skip(1);
                if (!inScope())
                    break; // the table changed under us; the next refresh recounts
            }
            CachedRow r;
            r.recno = area_.recNo();
            r.texts.reserve(static_cast<qsizetype>(columns_.size()));
            for (const BrowseColumn& c : columns_)
                r.texts.push_back(c.text ? c.text(area_) : QString());
            if (colors_)
                r.colors = colors_(area_);
            block.rows.push_back(std::move(r));
            ++recordsRead_;
        }
    }
    area_.go(saved);
    blocks_.push_back(std::move(block));
    return blocks_.back();
}

const TableBrowseModel::CachedRow* TableBrowseModel::cached(int row) const {
    if (row < 0 || row >= count_)
        return nullptr;
    // A row lives in the block starting at the multiple of kBlockRows below it: row 130 is index 2
    // of the block at 128.
    const int first = row - row % kBlockRows;
    Block* block = nullptr;
    for (Block& b : blocks_)
        if (b.first == first) {
            block = &b;
            break;
        }
    if (!block)
        block = &loadBlock(first);
    // Each access stamps the block with a rising tick that loadBlock's eviction compares.
    block->used = ++tick_;
    const auto i = static_cast<std::size_t>(row - first);
    // Rows past a block cut short come back as nullptr.
    return i < block->rows.size() ? &block->rows[i] : nullptr;
}

void TableBrowseModel::refresh() {
    // countRows moves the area, so its record is saved and put back.
    const std::uint32_t saved = area_.recNo();
    const int oldCount = count_;
    const int newCount = countRows();
    area_.go(saved);
    current_ = -1; // the rows may have moved: find the current one again
    // A changed count needs a model reset; an equal one only a repaint of every cell after
    // dropping the cache.
    if (newCount != oldCount) {
        beginResetModel();
        count_ = newCount;
        dropCache();
        endResetModel();
    } else {
        dropCache();
        if (count_ > 0)
            emit dataChanged(index(0, 0), index(count_ - 1, std::max(0, columnCount() - 1)));
    }
    followArea();
}

void TableBrowseModel::followArea() {
    const int old = current_;
    int row = rowOfArea();
    // A record outside the scope moves the area to the scope's top; an empty list, or a failed
    // top, leaves the row at -1.
    if (row < 0 && count_ > 0) {
        if (gotoScopeTop())
            row = 0;
    }
    current_ = row;
    // currentRec_ is 0 whenever there is no current row.
    currentRec_ = row >= 0 ? area_.recNo() : 0;
    const int lastCol = std::max(0, columnCount() - 1);
    // The highlight is drawn through colour roles that compare with current_, so the old row must
    // be repainted to lose it.
    if (old >= 0 && old < count_ && old != row)
        emit dataChanged(index(old, 0), index(old, lastCol));
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, lastCol));
    // The signal goes out even when the row is unchanged, so the view scrolls to it again.
    emit currentRowChanged(row);
}

void TableBrowseModel::setCurrentRow(int row) {
    if (row < 0 || row >= count_)
        return;
    // The same row only puts the area back; no signals.
    if (row == current_) {
        area_.go(currentRec_);
        return;
    }
    // A row that cannot be reached leaves the highlight and returns the area to the current
    // record.
    if (!moveTo(row)) {
        restoreArea();
        return;
    }
    const int old = current_;
    current_ = row;
    currentRec_ = area_.recNo();
    const int lastCol = std::max(0, columnCount() - 1);
    if (old >= 0 && old < count_)
        emit dataChanged(index(old, 0), index(old, lastCol));
    emit dataChanged(index(row, 0), index(row, lastCol));
    emit currentRowChanged(row);
}

bool TableBrowseModel::positionArea(int row) {
    // The area stays on the row; the caller returns it with restoreArea.
    return moveTo(row);
}

void TableBrowseModel::restoreArea() {
    // With no current row the area is left where it is.
    if (current_ >= 0)
        area_.go(currentRec_);
}

int TableBrowseModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no rows.
    return parent.isValid() ? 0 : count_;
}

int TableBrowseModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TableBrowseModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const CachedRow* r = cached(index.row());
        // QStringList::value returns an empty string for an index past its end.
        return r ? r->texts.value(index.column()) : QString();
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        const CachedRow* r = cached(index.row());
        const RowColors c = r ? r->colors : RowColors();
        // Selection is off, so the current row shows only through these highlighted colours.
        const bool hi = index.row() == current_;
        if (role == Qt::ForegroundRole)
            return hi ? c.highlightedText : c.text;
        return hi ? c.highlightedBackground : c.background;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns_[static_cast<std::size_t>(index.column())].alignment);
    default:
        return {};
    }
}

QVariant TableBrowseModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return columns_[static_cast<std::size_t>(section)].header;
    return {};
}

// ---------------------------------------------------------------- view

TableBrowse::TableBrowse(xbase::WorkArea& area, QWidget* parent)
    : QTableView(parent), model_(area) {
    // The model is a member, built before this body runs, so the view can take its address.
    setModel(&model_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling per item makes the vertical scroll bar count rows, which topRow and showCurrentAt
    // rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height, the font's height plus 6, which visibleRows divides by.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setShowGrid(true);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                // While showCurrent moves the index itself, syncing_ stops the change from coming
                // back into setCurrentRow.
                if (!syncing_ && cur.isValid())
                    model_.setCurrentRow(cur.row());
            });
    connect(&model_, &TableBrowseModel::currentRowChanged, this, [this] { showCurrent(); });
}

void TableBrowse::setColumns(std::vector<BrowseColumn> columns) {
    // Widths are copied out because the columns are moved into the model; they are applied after
    // its reset has made the sections.
    std::vector<int> widths;
    for (const BrowseColumn& c : columns)
        widths.push_back(c.width);
    model_.setColumns(std::move(columns));
    for (std::size_t i = 0; i < widths.size(); ++i)
        setColumnWidth(static_cast<int>(i), widths[i]);
    // Recounts with the new columns and puts the highlight on the area's record.
    model_.refresh();
}

void TableBrowse::setScope(std::string prefix, xbase::KeyFunction key) {
    model_.setScope(std::move(prefix), std::move(key));
}

void TableBrowse::setHeaderColors(const QColor& text, const QColor& background) {
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { color: %1; background-color: %2; "
                       "border: 1px solid #808080; padding: 2px; }")
            .arg(text.name(), background.name()));
}

void TableBrowse::refresh() {
    model_.refresh();
}
void TableBrowse::followArea() {
    model_.followArea();
}

void TableBrowse::goTop() {
    // Nothing to move to in an empty list.
    if (model_.rowCount() > 0)
        model_.setCurrentRow(0);
}

void TableBrowse::goBottom() {
    if (model_.rowCount() > 0)
        model_.setCurrentRow(model_.rowCount() - 1);
}

int TableBrowse::visibleRows() const {
    const int h = verticalHeader()->defaultSectionSize();
    // Whole rows only: a 250-pixel viewport with 25-pixel rows gives 10, never below 1.
    return std::max(1, h > 0 ? viewport()->height() / h : 1);
}

int TableBrowse::topRow() const {
    return verticalScrollBar()->value();
}

void TableBrowse::showCurrentAt(int position) {
    const int row = model_.currentRow();
    if (row < 0)
        return;
    // Position p puts the current row p-1 rows below the top: row 40 at position 3 sets the top to
    // 38; clamped at 0, positions below 1 count as 1.
    verticalScrollBar()->setValue(std::max(0, row - (std::max(1, position) - 1)));
}

void TableBrowse::showCurrent() {
    const int row = model_.currentRow();
    syncing_ = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
    } else {
        // The current column is kept; with none, column 0.
        const int col = std::max(0, currentIndex().column());
        const QModelIndex idx = model_.index(row, col);
        // NoUpdate moves the current index without selecting anything.
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        scrollTo(idx);
    }
    syncing_ = false;
    // Repaints so the colour-role highlight is redrawn.
    viewport()->update();
}

void TableBrowse::mousePressEvent(QMouseEvent* e) {
    // The base class never sees a right click, so the current index stays; the handler gets the
    // current row, -1 on an empty list.
    if (e->button() == Qt::RightButton) {
        if (rightClick_)
            rightClick_(model_.currentRow());
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void TableBrowse::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    // Other buttons, or a double click off any row, are swallowed.
    if (e->button() != Qt::LeftButton || !idx.isValid()) {
        e->accept();
        return;
    }
    model_.setCurrentRow(idx.row());
    if (doubleClick_)
        doubleClick_(idx.row());
    e->accept();
}

void TableBrowse::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    // Home and End go to the scope's first and last rows instead of the base class's moves.
    case Qt::Key_Home:
        goTop();
        return;
    case Qt::Key_End:
        goBottom();
        return;
    default:
        QTableView::keyPressEvent(e);
    }
}

} // namespace bp
