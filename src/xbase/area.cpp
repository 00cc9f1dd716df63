/*
 * Implements the cursor, field access, appends, locks, relations and bulk work of one work area
 * over a table and its indexes. Navigation uses natural record order when order_ is 0, otherwise
 * index order_-1 through withIndex; synced_ tells whether that index's own cursor sits on the
 * current record. The current row is read lazily into buf_ by load. Edits go through beginChange,
 * which saves orig_, and reach disk in flush, which moving and locking calls run first. Each move
 * ends in moved, which repositions related child areas.
 */
#include "area.h"

#include "dates.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace xbase::detail {

// Upper-cases the requested name and compares it exactly with each stored field name; returns -1
// when none matches.
int Area::fieldIndex(std::string_view name) const {
    const auto& f = dbf_->fields();
    const std::string n = upper(name);
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f[i].name == n)
            return static_cast<int>(i);
    return -1;
}

void Area::goTop() {
    flush();
    if (order_ == 0) {
        goTopNatural();
    } else {
        withIndex([&](NtxIndex& x) { return x.first(); }, [&](bool ok) { placeFromIndex(ok); });
    }
    // bof_ is set only when the top landed on end of file, that is, on an empty table or index.
    bof_ = eof_;
    moved();
}

void Area::goBottom() {
    flush();
    if (order_ == 0) {
        const std::uint32_t n = dbf_->refreshCount();
        // An empty table leaves the cursor at end of file.
        if (n == 0)
            toEof();
        else
            place(n);
    } else {
        withIndex([&](NtxIndex& x) { return x.last(); }, [&](bool ok) { placeFromIndex(ok); });
    }
    bof_ = eof_;
    moved();
}

void Area::go(std::uint32_t recno) {
    flush();
    bof_ = false;
    // A number within either the cached or the refreshed count is accepted; 0 or anything past
    // both goes to end of file, which is how go(0) parks a cursor.
    if (recno >= 1 && (recno <= dbf_->count() || recno <= dbf_->refreshCount()))
        place(recno);
    else
        toEof();
    // A direct jump leaves the index cursor elsewhere; syncCursor finds the entry again before the
    // next indexed step.
    synced_ = false;
    moved();
}

void Area::skip(long n) {
    flush();
    // skip(0) moves nowhere but drops the loaded row so the next read comes from disk, and related
    // areas are repositioned.
    if (n == 0) {
        loaded_ = false;
        moved();
        return;
    }
    bof_ = false;
    if (order_ == 0) {
        skipNatural(n);
    } else {
        skipIndexed(n);
    }
    moved();
}

bool Area::seek(const Value& key, bool soft) {
    flush();
    bof_ = false;
    found_ = false;
    if (order_ == 0) {
        // Without an index there is nothing to seek in: the error is reported and the cursor
        // parked at end of file.
        report(EG_ARG, dbf_->fileName(), "seek without a controlling index");
        toEof();
        moved();
        return false;
    }
    Ix& ix = indexes_[static_cast<std::size_t>(order_ - 1)];
    std::string encoded;
    std::string_view probe;
    // Text is cut to the index key length and used as it stands; other values are encoded by
    // ntxKey into the index's width and decimals. With a key length of 10, a 15-character probe
    // uses only its first 10.
    if (key.isText()) {
        probe = std::string_view(key.str()).substr(0, ix.ntx->keyLen());
    } else {
        encoded = ntxKey(key, ix.ntx->keyLen(), ix.ntx->keyDecimals());
        probe = encoded;
    }
    withIndex([&](NtxIndex& x) { return x.seek(probe.data(), probe.size()); },
              [&](bool ok) {
                  // The seek may stop on the next larger key; found_ needs that entry's key to
                  // begin with the probe, so a shorter probe matches by prefix.
                  found_ = ok && ix.ntx->key().compare(0, probe.size(), probe) == 0;
                  // A soft seek keeps the cursor on the following entry; a hard miss goes to end
                  // of file.
                  if (found_ || (ok && soft))
                      placeFromIndex(true);
                  else
                      toEof();
              });
    moved();
    return found_;
}

std::uint32_t Area::keyNo() {
    // Returns 0 at end of file, the record number in natural order, otherwise the index position
    // after syncCursor puts the index cursor on the current record.
    if (eof_)
        return 0;
    if (order_ == 0)
        return recno_;
    std::uint32_t pos = 0;
    withIndex(
        [&](NtxIndex& x) {
            syncCursor();
            pos = x.position();
            return true;
        },
        [](bool) {});
    return pos;
}

Value Area::get(int field) const {
    if (field < 0 || field >= fieldCount()) {
        report(EG_NOFIELD, dbf_->fileName(), "no such field");
        return {};
    }
    // Reads the row into buf_ on first access after a move.
    load();
    return dbf_->decode(field, cur_);
}

std::string_view Area::raw(int field) const {
    if (field < 0 || field >= fieldCount())
        return {};
    load();
    // The view points into the row buffer, undecoded and of the field's stored width, so its bytes
    // follow later loads and changes.
    return std::string_view(cur_ + dbf_->fieldOffset(field),
                            static_cast<std::size_t>(fields()[std::size_t(field)].width));
}

void Area::put(int field, const Value& v) {
    if (field < 0 || field >= fieldCount()) {
        report(EG_NOFIELD, dbf_->fileName(), "no such field");
        return;
    }
    if (eof_)
        return; // the phantom record takes no values
    // Copies the row into buf_ and saves orig_ once, so flush can tell which index keys changed.
    beginChange();
    dbf_->encode(field, v, buf_.data());
}

bool Area::deleted() const {
    load();
    // The first byte of a row is its deletion mark: '*' deleted, ' ' not.
    return cur_[0] == '*';
}

void Area::setDeleted(bool marked) {
    if (eof_)
        return;
    beginChange();
    buf_[0] = marked ? '*' : ' ';
}

bool Area::append() {
    flush();
    // The record number is taken from the count while the append lock is held.
    if (!dbf_->lockAppend()) {
        ws_.netErr = true;
        return false;
    }
    if (!shared()) {
        // Alone on the file: the row is written once, when it is flushed,
        // and its keys go into the indexes then.
        recno_ = dbf_->reserveAppend();
        ws_.netErr = false;
        buf_ = blank_;
        cur_ = buf_.data();
        loaded_ = true;
        eof_ = bof_ = false;
        synced_ = false;
        // orig_ is the blank row and dirty_ is already set, so even an untouched append is written
        // at the next flush.
        orig_ = blank_;
        dirty_ = true;
        pendingAppend_ = true;
        moved();
        return true;
    }
    // The new row is locked before it exists: refused while another
    // station holds the file lock (whose range covers every row lock) or
    // that row's lock. Our own file lock already covers it.
    std::uint32_t recno = 0;
    // If counting throws, the append lock is released before the error goes on.
    try {
        recno = dbf_->countForAppend() + 1;
    } catch (...) {
        dbf_->unlockAppend();
        throw;
    }
    // With the file lock held the row needs no lock of its own.
    const bool lockRow = !fileLocked_;
    if (lockRow && !dbf_->lockRecord(recno)) {
        dbf_->unlockAppend();
        ws_.netErr = true;
        return false;
    }
    // The blank row and its keys; when an index cannot take its key the
    // row is taken back while the append lock is still held.
    std::vector<std::string> keys;
    bool written = false;
    std::size_t done = 0; // indexes that took the key
    try {
        dbf_->appendRecord(blank_.data());
        written = true;
        // done counts the indexes that took the blank key, so the undo below touches only those.
        for (; done < indexes_.size(); ++done) {
            keys.push_back(keyFor(indexes_[done], blank_.data()));
            updateIndex(done, [&](NtxIndex& x) { x.insert(keys.back().data(), recno); });
        }
    } catch (...) {
        // Puts back only what was done: the keys inserted, the row if written, its lock, then the
        // append lock.
        for (std::size_t i = 0; i < done; ++i)
            quietly([&] { indexes_[i].ntx->remove(keys[i].data(), recno); });
        if (written)
            dbf_->undoAppend(recno);
        if (lockRow)
            dbf_->unlockRecord(recno);
        dbf_->unlockAppend();
        toEof();
        throw;
    }
    dbf_->unlockAppend();
    if (lockRow) {
        // Earlier row locks are dropped, so after a shared append the area holds just the new
        // row's lock.
        releaseRecordLocks();
        locks_.push_back(recno);
    }
    // Marks the blank row as not yet filled; a failed flush of it may take the row back, while a
    // good flush or releaseLocks clears the mark.
    freshAppend_ = recno;
    ws_.netErr = false;
    buf_ = blank_;
    cur_ = buf_.data();
    loaded_ = true;
    recno_ = recno;
    eof_ = bof_ = false;
    synced_ = false;
    moved();
    return true;
}

void Area::commit() {
    // Writes the pending row, then syncs the table and every index.
    flush();
    syncFiles();
}

bool Area::lockRecord() {
    flush();
    // Exclusive tables and a held file lock need no row locks.
    if (!shared())
        return true;
    if (fileLocked_)
        return true;
    const std::uint32_t r = recno_;
    // Already held: the row is only dropped from memory so it is read again.
    if (std::find(locks_.begin(), locks_.end(), r) != locks_.end()) {
        loaded_ = false;
        return true;
    }
    // Every row lock held before is released, so this form leaves at most this one.
    releaseRecordLocks();
    if (!dbf_->lockRecord(r)) {
        ws_.netErr = true;
        return false;
    }
    locks_.push_back(r);
    loaded_ = false; // read what the last writer left
    return true;
}

bool Area::lockRecord(std::uint32_t recno) {
    flush();
    // Unlike the form above, this adds to the held locks instead of replacing them.
    if (!shared() || fileLocked_ || std::find(locks_.begin(), locks_.end(), recno) != locks_.end())
        return true;
    if (!dbf_->lockRecord(recno)) {
        ws_.netErr = true;
        return false;
    }
    locks_.push_back(recno);
    // The current row is reread only when it is the one just locked.
    if (recno == recno_)
        loaded_ = false;
    return true;
}

bool Area::lockFile() {
    flush();
    if (!shared() || fileLocked_)
        return true;
    // Row locks are given up before the file lock is taken.
    releaseRecordLocks();
    if (!dbf_->lockFile()) {
        ws_.netErr = true;
        return false;
    }
    fileLocked_ = true;
    loaded_ = false;
    // The record count is refreshed once the lock is held.
    dbf_->refreshCount();
    return true;
}

void Area::unlockAll() {
    flush();
    releaseLocks();
}

void Area::setRelation(WorkArea& child, KeyFunction key, const std::string& expression) {
    // A missing key function is compiled from the expression; if that also fails nothing is
    // attached.
    if (!key)
        key = compile(expression);
    if (!key) {
        report(EG_ARG, dbf_->fileName(), "relation key cannot be evaluated: " + expression);
        return;
    }
    relations_.push_back({&child, std::move(key), expression});
    // Positions the new child on the current record at once.
    moved();
}

void Area::forget(WorkArea* child) {
    // Removes every relation to that child, so moved never reaches a closed area.
    std::erase_if(relations_, [&](const Relation& r) { return r.child == child; });
}

bool Area::locate(const RecordPredicate& cond) {
    goTop();
    while (!eof_) {
        // Scans from the top in the current order; an empty condition matches the first record.
        if (!cond || cond(*this)) {
            found_ = true;
            return true;
        }
        skip(1);
    }
    found_ = false;
    return false;
}

void Area::evalFor(const RecordPredicate& cond, const RecordAction& action) {
    // Collect the order first: the action may change the keys it walks on.
    std::vector<std::uint32_t> recs;
    for (goTop(); !eof_; skip(1))
        recs.push_back(recno_);
    for (std::uint32_t r : recs) {
        // A record gone since the walk puts the cursor at end of file and is passed over.
        go(r);
        if (eof_)
            continue;
        if (!cond || cond(*this))
            action(*this);
    }
    flush();
    // The walk ends parked at end of file.
    go(0);
}

void Area::pack() {
    flush();
    if (shared()) {
        report(EG_ARG, dbf_->fileName(), "pack needs the table opened exclusively", 0, true);
        return;
    }
    const std::uint32_t n = dbf_->count();
    std::uint32_t w = 0;
    std::vector<char> rec(dbf_->recordLength());
    // Live rows move down over deleted ones in one pass: with rows 1 to 5 and rows 2 and 4
    // deleted, row 3 goes to 2 and row 5 to 3, and the table is cut to 3.
    for (std::uint32_t r = 1; r <= n; ++r) {
        // A failed read stops the copy; the table is cut after the rows kept so far.
        if (!dbf_->readRecord(r, rec.data()))
            break;
        if (rec[0] == '*')
            continue;
        ++w;
        if (w != r)
            dbf_->writeRecord(w, rec.data());
    }
    dbf_->truncate(w);
    // Every index is rebuilt because record numbers changed.
    for (std::size_t i = 0; i < indexes_.size(); ++i)
        rebuildIndex(i);
    syncFiles();
    goTop();
}

void Area::copyTo(const std::string& path, const RecordPredicate& cond) {
    flush();
    std::string why;
    // The copy gets the same field list.
    if (!DbfFile::create(path, fields(), why, ws_.today)) {
        report(EG_CREATE, path + ".dbf", why);
        return;
    }
    DbfFile out;
    out.setToday(&ws_.today);
    if (out.open(path, true, why) != DbfFile::OpenResult::Ok) {
        report(EG_CREATE, path + ".dbf", why);
        return;
    }
    std::vector<char> rec(dbf_->recordLength());
    for (goTop(); !eof_; skip(1)) {
        if (cond && !cond(*this))
            continue;
        load();
        std::memcpy(rec.data(), cur_, rec.size());
        for (int f = 0; f < fieldCount(); ++f) {
            // A memo field's 10 stored bytes refer to this table's memo data, so they are blanked
            // and the decoded text is encoded into the copy.
            if (fields()[std::size_t(f)].type == 'M') {
                std::memset(rec.data() + dbf_->fieldOffset(f), ' ', 10);
                out.encode(f, get(f), rec.data());
            }
        }
        out.appendRecord(rec.data());
    }
    out.sync();
}

void Area::appendFromText(const std::string& textFile) {
    std::ifstream in(textFile, std::ios::binary);
    if (!in) {
        report(EG_OPEN, textFile, "file not found", 2);
        return;
    }
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Text ends at the first Ctrl-Z, the DOS end-of-file mark.
    if (const auto eofMark = all.find('\x1A'); eofMark != std::string::npos)
        all.resize(eofMark);
    std::size_t pos = 0;
    while (pos < all.size()) {
        // Lines end at LF with an optional CR before it; a last line without a newline is still
        // read, and a trailing newline adds no empty line.
        std::size_t nl = all.find('\n', pos);
        if (nl == std::string::npos)
            nl = all.size();
        std::string line = all.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A refused append stops the import; rows already added stay.
        if (!append())
            return;
        // Each line fills only the first field, converted by its type; a logical is true when the
        // line starts with T, t, Y or y.
        const char t = fields()[0].type;
        if (t == 'C' || t == 'M')
            put(0, Value::text(line));
        else if (t == 'N')
            put(0, Value::number(parseNumeric(line)));
        else if (t == 'D')
            put(0, Value::date(stod(line)));
        else if (t == 'L')
            put(0, Value::logical(!line.empty() && (line[0] == 'T' || line[0] == 't' ||
                                                    line[0] == 'Y' || line[0] == 'y')));
        // Each row is flushed alone, so its keys are in the indexes before the next append.
        flush();
    }
    syncFiles();
    // Shared appends leave their rows locked; those locks are dropped at the end.
    releaseRecordLocks();
}

void Area::syncFiles() {
    dbf_->sync();
    for (Ix& ix : indexes_)
        ix.ntx->sync();
}

void Area::place(std::uint32_t recno) {
    // Moves without reading; load reads the row on first use.
    recno_ = recno;
    eof_ = false;
    loaded_ = false;
}

void Area::placeFromIndex(bool ok) {
    if (ok)
        place(indexes_[static_cast<std::size_t>(order_ - 1)].ntx->recno());
    else
        toEof();
    // The index cursor is on the placed record only when the index step succeeded.
    synced_ = ok;
}

void Area::toEof() {
    // End of file is one past the count; load shows the blank row there.
    recno_ = dbf_->count() + 1;
    eof_ = true;
    loaded_ = false;
    synced_ = false;
}

void Area::goTopNatural() {
    if (dbf_->refreshCount() == 0)
        toEof();
    else
        place(1);
}

void Area::skipNatural(long n) {
    if (n > 0) {
        if (eof_)
            return;
        // Summed in 64 bits so a large n cannot wrap before the comparison.
        const std::uint64_t to = std::uint64_t(recno_) + std::uint64_t(n);
        if (to <= dbf_->count() || to <= dbf_->refreshCount())
            place(static_cast<std::uint32_t>(to));
        else
            toEof();
    } else {
        std::uint64_t back = std::uint64_t(-n);
        std::uint32_t from = recno_;
        if (eof_) {
            // From end of file the start is count+1, so skip(-1) lands on the last row.
            from = dbf_->refreshCount() + 1;
        }
        // Going back to or before row 1 stops at the top with bof_ set: from row 3, skip(-3) gives
        // the top with bof_, while skip(-2) gives row 1 without it.
        if (back >= from) {
            bof_ = true;
            goTopNatural();
            return;
        }
        place(static_cast<std::uint32_t>(from - back));
    }
}

void Area::syncCursor() {
    if (synced_ || eof_)
        return;
    Ix& ix = indexes_[static_cast<std::size_t>(order_ - 1)];
    // The key is computed from the loaded row with the controlling index's key function.
    load();
    const std::string k = keyFor(ix, cur_);
    if (!ix.ntx->find(k.data(), recno_)) {
        // Not in the index under its key: continue from where the key sorts.
        ix.ntx->seek(k.data(), k.size(), recno_);
    }
    // Marked synced even after the fallback seek, which may leave the index cursor on the entry
    // after where the row sorts; skipIndexed allows for that.
    synced_ = true;
}

void Area::skipIndexed(long n) {
    withIndex(
        [&](NtxIndex& x) {
            if (n > 0) {
                // No entries lie beyond end of file.
                if (eof_)
                    return false;
                syncCursor();
                const std::uint32_t start = recno_;
                bool ok = x.positioned();
                // A cursor that landed after a vanished entry already moved.
                long steps = n;
                // If syncCursor's fallback left the index on record 9 while recno_ is 7, the
                // cursor already stands one entry on, so skip(1) calls next() zero times.
                if (ok && (x.recno() != start))
                    --steps;
                for (; ok && steps > 0; --steps)
                    ok = x.next();
                return ok;
            }
            long steps = -n;
            if (eof_) {
                // Backward from end of file, last() is the first step, so skip(-1) lands on the
                // last entry with no prev().
                if (!x.last()) {
                    bof_ = true; // nothing before the end: both ends at once
                    return false;
                }
                --steps;
            } else {
                syncCursor();
                // An index cursor on no entry starts from the last one.
                if (!x.positioned() && !x.last())
                    return false;
            }
            bool ok = true;
            for (; ok && steps > 0; --steps)
                ok = x.prev();
            // Running off the start leaves the cursor on the first entry with bof_ set.
            if (!ok) {
                bof_ = true;
                return x.first();
            }
            return true;
        },
        [&](bool ok) { placeFromIndex(ok); });
}

void Area::load() const {
    if (loaded_)
        return;
    // cur_ is pointed back at buf_, since keyFor and collectKeys point it at other rows for a
    // while.
    cur_ = buf_.data();
    // At end of file, or when the read fails, the row shown is the blank one.
    if (eof_ || !dbf_->readRecord(recno_, buf_.data()))
        std::memcpy(buf_.data(), blank_.data(), buf_.size());
    loaded_ = true;
}

void Area::beginChange() {
    load();
    // When cur_ points at another buffer, its bytes are copied in first so the edit lands in buf_.
    if (cur_ != buf_.data()) {
        std::memcpy(buf_.data(), cur_, buf_.size());
        cur_ = buf_.data();
    }
    // orig_ keeps the row as it was before the first change since the last flush; later changes
    // leave it alone.
    if (!dirty_) {
        orig_ = buf_;
        dirty_ = true;
    }
}

void Area::flush() {
    if (!dirty_)
        return;
    // Cleared first, so a failing write is not retried by the next flush; the catch below restores
    // the buffer to orig_.
    dirty_ = false;
    // An exclusive append has no keys on disk yet: its before-key is empty and keys are inserted,
    // not moved.
    const bool appended = std::exchange(pendingAppend_, false);
    std::vector<std::pair<std::string, std::string>> keys; // before, after
    bool written = false;
    std::size_t done = 0; // indexes brought up to date
    try {
        dbf_->writeRecord(recno_, buf_.data());
        written = true;
        for (; done < indexes_.size(); ++done) {
            const std::size_t i = done;
            Ix& ix = indexes_[i];
            keys.emplace_back(appended ? std::string() : keyFor(ix, orig_.data()),
                              keyFor(ix, buf_.data()));
            const auto& [before, after] = keys.back();
            if (appended) {
                updateIndex(i, [&](NtxIndex& x) { x.insert(after.data(), recno_); });
                synced_ = false;
            } else if (before != after) {
                updateIndex(i, [&](NtxIndex& x) { x.move(before.data(), after.data(), recno_); });
                if (static_cast<int>(i) + 1 == order_)
                    synced_ = false;
            }
        }
    } catch (...) {
        // Each index already brought up to date is put back: inserted keys removed, moved keys
        // moved back.
        for (std::size_t i = 0; i < done; ++i) {
            NtxIndex& x = *indexes_[i].ntx;
            const auto& [before, after] = keys[i];
            if (appended)
                quietly([&] { x.remove(after.data(), recno_); });
            else if (before != after)
                quietly([&] { x.move(after.data(), before.data(), recno_); });
        }
        // An appended row has no earlier contents to write back.
        if (written && !appended)
            quietly([&] { dbf_->writeRecord(recno_, orig_.data()); });
        // An append whose fill failed is taken back when takeBackAppend can, and the cursor goes
        // to end of file.
        if ((appended || freshAppend_ == recno_) && takeBackAppend())
            toEof();
        buf_ = orig_;
        cur_ = buf_.data();
        synced_ = false;
        throw;
    }
    freshAppend_ = 0;
}

bool Area::takeBackAppend() {
    freshAppend_ = 0;
    // Exclusive: the row is undone without further checks.
    if (!shared()) {
        dbf_->undoAppend(recno_);
        return true;
    }
    if (!dbf_->lockAppend())
        return false;
    bool last = false;
    // The row is taken back only while it is still the last one by count; otherwise it stays as a
    // blank row.
    quietly([&] { last = dbf_->countForAppend() == recno_; });
    if (last) {
        // The blank keys inserted by append are removed from every index before the row goes.
        for (Ix& ix : indexes_) {
            const std::string k = keyFor(ix, blank_.data());
            quietly([&] { ix.ntx->remove(k.data(), recno_); });
        }
        dbf_->undoAppend(recno_);
    }
    dbf_->unlockAppend();
    return last;
}

void Area::moved() {
    for (auto& rel : relations_) {
        // At end of file every child goes to end of file too.
        if (eof_) {
            rel.child->go(0);
            continue;
        }
        Value v;
        rel.key(*this, v);
        // A child in natural order with a numeric key goes to that record number; otherwise the
        // key is sought exactly, so a miss parks the child at end of file.
        if (rel.child->order() == 0 && v.isNumber())
            rel.child->go(static_cast<std::uint32_t>(v.num()));
        else
            rel.child->seek(v, false);
    }
}

void Area::releaseRecordLocks() {
    for (std::uint32_t r : locks_)
        dbf_->unlockRecord(r);
    locks_.clear();
}

void Area::releaseLocks() {
    freshAppend_ = 0; // the append is over
    releaseRecordLocks();
    if (fileLocked_) {
        dbf_->unlockFile();
        fileLocked_ = false;
    }
}

} // namespace xbase::detail
