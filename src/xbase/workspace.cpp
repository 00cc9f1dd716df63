#include "workspace.h"

#include "dates.h"
#include "dbf.h"
#include "error.h"
#include "ntx.h"
#include "simplekey.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace xbase {

namespace {

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

std::string baseName(const std::string& path) {
    std::size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

ErrorReply report(int gen, const std::string& file, const std::string& what, int os = 0,
                  bool canDefault = true) {
    ErrorRecord r = fileErrorRecord(gen, file, what, os);
    r.canDefault = canDefault;
    return raiseError(r);
}

} // namespace

namespace {

// The state of one Workspace: its open areas, the selected one, the
// failure flag and the key compiler.
struct AreaSet {
    std::vector<std::unique_ptr<WorkArea>> areas;
    WorkArea* selected = nullptr;
    bool netErr = false;
    KeyCompiler compiler;
    TodayFunction today;
};

class Area final : public WorkArea {
public:
    Area(AreaSet& ws, std::string alias, std::string path, std::unique_ptr<DbfFile> dbf)
        : ws_(ws), alias_(std::move(alias)), path_(std::move(path)), dbf_(std::move(dbf)) {
        buf_.assign(dbf_->recordLength(), ' ');
        blank_ = buf_;
        cur_ = buf_.data();
        goTopNatural();
    }
    ~Area() override {
        try {
            flush();
            dbf_->flush();
        } catch (...) {
        }
        releaseLocks();
    }

    const std::string& alias() const override { return alias_; }
    const std::string& path() const override { return path_; }
    bool shared() const override { return !dbf_->exclusive(); }
    const std::vector<FieldDef>& fields() const override { return dbf_->fields(); }
    int fieldIndex(std::string_view name) const override {
        const auto& f = dbf_->fields();
        const std::string n = upper(name);
        for (std::size_t i = 0; i < f.size(); ++i)
            if (f[i].name == n)
                return static_cast<int>(i);
        return -1;
    }

    // --- navigation -------------------------------------------------------

    void goTop() override {
        flush();
        if (order_ == 0) {
            goTopNatural();
        } else {
            withIndex([&](NtxIndex& x) { return x.first(); }, [&](bool ok) { placeFromIndex(ok); });
        }
        bof_ = eof_;
        moved();
    }

    void goBottom() override {
        flush();
        if (order_ == 0) {
            const std::uint32_t n = dbf_->refreshCount();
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

    void go(std::uint32_t recno) override {
        flush();
        bof_ = false;
        if (recno >= 1 && (recno <= dbf_->count() || recno <= dbf_->refreshCount()))
            place(recno);
        else
            toEof();
        synced_ = false;
        moved();
    }

    void skip(long n) override {
        flush();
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

    bool seek(const Value& key, bool soft) override {
        flush();
        bof_ = false;
        found_ = false;
        if (order_ == 0) {
            report(EG_ARG, dbf_->fileName(), "seek without a controlling index");
            toEof();
            moved();
            return false;
        }
        Ix& ix = indexes_[static_cast<std::size_t>(order_ - 1)];
        std::string encoded;
        std::string_view probe;
        if (key.isText()) {
            probe = std::string_view(key.str()).substr(0, ix.ntx->keyLen());
        } else {
            encoded = ntxKey(key, ix.ntx->keyLen(), ix.ntx->keyDecimals());
            probe = encoded;
        }
        withIndex([&](NtxIndex& x) { return x.seek(probe.data(), probe.size()); },
                  [&](bool ok) {
                      found_ = ok && ix.ntx->key().compare(0, probe.size(), probe) == 0;
                      if (found_ || (ok && soft))
                          placeFromIndex(true);
                      else
                          toEof();
                  });
        moved();
        return found_;
    }

    bool found() const override { return found_; }
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    std::uint32_t recNo() const override { return recno_; }
    std::uint32_t recCount() override { return dbf_->refreshCount(); }

    std::uint32_t keyNo() override {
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

    // --- fields -----------------------------------------------------------

    Value get(int field) const override {
        if (field < 0 || field >= fieldCount()) {
            report(EG_NOFIELD, dbf_->fileName(), "no such field");
            return {};
        }
        load();
        return dbf_->decode(field, cur_);
    }

    std::string_view raw(int field) const override {
        if (field < 0 || field >= fieldCount())
            return {};
        load();
        return std::string_view(cur_ + dbf_->fieldOffset(field),
                                static_cast<std::size_t>(fields()[std::size_t(field)].width));
    }

    void put(int field, const Value& v) override {
        if (field < 0 || field >= fieldCount()) {
            report(EG_NOFIELD, dbf_->fileName(), "no such field");
            return;
        }
        if (eof_)
            return; // the phantom record takes no values
        beginChange();
        dbf_->encode(field, v, buf_.data());
    }

    bool deleted() const override {
        load();
        return cur_[0] == '*';
    }

    void setDeleted(bool marked) override {
        if (eof_)
            return;
        beginChange();
        buf_[0] = marked ? '*' : ' ';
    }

    bool append() override {
        flush();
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
        try {
            recno = dbf_->countForAppend() + 1;
        } catch (...) {
            dbf_->unlockAppend();
            throw;
        }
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
            for (; done < indexes_.size(); ++done) {
                keys.push_back(keyFor(indexes_[done], blank_.data()));
                updateIndex(done, [&](NtxIndex& x) { x.insert(keys.back().data(), recno); });
            }
        } catch (...) {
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
            releaseRecordLocks();
            locks_.push_back(recno);
        }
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

    // Committed means on the disk: table, memo and indexes.
    void commit() override {
        flush();
        syncFiles();
    }

    // --- locks ------------------------------------------------------------

    bool lockRecord() override {
        flush();
        if (!shared())
            return true;
        if (fileLocked_)
            return true;
        const std::uint32_t r = recno_;
        if (std::find(locks_.begin(), locks_.end(), r) != locks_.end()) {
            loaded_ = false;
            return true;
        }
        releaseRecordLocks();
        if (!dbf_->lockRecord(r)) {
            ws_.netErr = true;
            return false;
        }
        locks_.push_back(r);
        loaded_ = false; // read what the last writer left
        return true;
    }

    bool lockRecord(std::uint32_t recno) override {
        flush();
        if (!shared() || fileLocked_ ||
            std::find(locks_.begin(), locks_.end(), recno) != locks_.end())
            return true;
        if (!dbf_->lockRecord(recno)) {
            ws_.netErr = true;
            return false;
        }
        locks_.push_back(recno);
        if (recno == recno_)
            loaded_ = false;
        return true;
    }

    bool lockFile() override {
        flush();
        if (!shared() || fileLocked_)
            return true;
        releaseRecordLocks();
        if (!dbf_->lockFile()) {
            ws_.netErr = true;
            return false;
        }
        fileLocked_ = true;
        loaded_ = false;
        dbf_->refreshCount();
        return true;
    }

    void unlockAll() override {
        flush();
        releaseLocks();
    }

    // --- indexes ----------------------------------------------------------

    void createIndex(const std::string& path, const std::string& expression, KeyFunction key,
                     bool unique) override {
        flush();
        if (!key)
            key = compile(expression);
        if (!key) {
            report(EG_ARG, path, "index key cannot be evaluated: " + expression);
            return;
        }
        int keyDec = 0;
        NtxKeys keys = collectKeys(key, 0, 0, &keyDec);
        if (keys.keyLen == 0) {
            report(EG_ARG, path, "index key is empty: " + expression);
            return;
        }
        // Close this area's own open of the file before it is rewritten.
        const std::string existing = os::findFile(path + ".ntx");
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            if (!existing.empty() && indexes_[i].ntx->fileName() == existing) {
                indexes_.erase(indexes_.begin() + std::ptrdiff_t(i));
                order_ = 0;
                break;
            }
        }
        auto ntx = std::make_unique<NtxIndex>();
        std::string why;
        const auto r = ntx->create(path, !shared(), expression, keyDec, unique, keys, why);
        if (r != NtxIndex::OpenResult::Ok) {
            report(r == NtxIndex::OpenResult::Refused ? EG_OPEN : EG_CREATE, path + ".ntx", why,
                   r == NtxIndex::OpenResult::Refused ? 32 : 0);
            return;
        }
        indexes_.push_back({std::move(ntx), std::move(key), path});
        order_ = static_cast<int>(indexes_.size());
        goTop();
    }

    void addIndex(const std::string& path, KeyFunction key) override {
        attach(path, nullptr, std::move(key));
    }

    void attachIndex(const std::string& path, const std::string& expression,
                     KeyFunction key) override {
        attach(path, &expression, std::move(key));
    }

    void clearIndexes() override {
        flush();
        indexes_.clear();
        order_ = 0;
        synced_ = false;
    }

    void setOrder(int n) override {
        flush();
        if (n < 0 || n > static_cast<int>(indexes_.size()))
            n = 0;
        order_ = n;
        synced_ = false;
    }
    int order() const override { return order_; }
    std::string indexKey(int n) const override {
        if (n == 0)
            n = order_;
        if (n < 1 || n > static_cast<int>(indexes_.size()))
            return {};
        return indexes_[static_cast<std::size_t>(n - 1)].ntx->expression();
    }
    int indexCount() const override { return static_cast<int>(indexes_.size()); }
    std::string indexName(int n) const override {
        if (n < 1 || n > indexCount())
            return {};
        return baseName(indexes_[static_cast<std::size_t>(n - 1)].path);
    }

    // --- relations --------------------------------------------------------

    void setRelation(WorkArea& child, KeyFunction key, const std::string& expression) override {
        if (!key)
            key = compile(expression);
        if (!key) {
            report(EG_ARG, dbf_->fileName(), "relation key cannot be evaluated: " + expression);
            return;
        }
        relations_.push_back({&child, std::move(key), expression});
        moved();
    }
    void clearRelations() override { relations_.clear(); }
    std::vector<RelationInfo> relations() const override {
        std::vector<RelationInfo> out;
        for (const Relation& r : relations_)
            out.push_back({r.expr, r.child->alias()});
        return out;
    }
    // Work areas that are closed must not stay related.
    void forget(WorkArea* child) {
        std::erase_if(relations_, [&](const Relation& r) { return r.child == child; });
    }

    // --- bulk work --------------------------------------------------------

    bool locate(const RecordPredicate& cond) override {
        goTop();
        while (!eof_) {
            if (!cond || cond(*this)) {
                found_ = true;
                return true;
            }
            skip(1);
        }
        found_ = false;
        return false;
    }

    void evalFor(const RecordPredicate& cond, const RecordAction& action) override {
        // Collect the order first: the action may change the keys it walks on.
        std::vector<std::uint32_t> recs;
        for (goTop(); !eof_; skip(1))
            recs.push_back(recno_);
        for (std::uint32_t r : recs) {
            go(r);
            if (eof_)
                continue;
            if (!cond || cond(*this))
                action(*this);
        }
        flush();
        go(0);
    }

    void pack() override {
        flush();
        if (shared()) {
            report(EG_ARG, dbf_->fileName(), "pack needs the table opened exclusively", 0, true);
            return;
        }
        const std::uint32_t n = dbf_->count();
        std::uint32_t w = 0;
        std::vector<char> rec(dbf_->recordLength());
        for (std::uint32_t r = 1; r <= n; ++r) {
            if (!dbf_->readRecord(r, rec.data()))
                break;
            if (rec[0] == '*')
                continue;
            ++w;
            if (w != r)
                dbf_->writeRecord(w, rec.data());
        }
        dbf_->truncate(w);
        for (std::size_t i = 0; i < indexes_.size(); ++i)
            rebuildIndex(i);
        syncFiles();
        goTop();
    }

    void copyTo(const std::string& path, const RecordPredicate& cond) override {
        flush();
        std::string why;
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
                if (fields()[std::size_t(f)].type == 'M') {
                    std::memset(rec.data() + dbf_->fieldOffset(f), ' ', 10);
                    out.encode(f, get(f), rec.data());
                }
            }
            out.appendRecord(rec.data());
        }
        out.sync();
    }

    void appendFromText(const std::string& textFile) override {
        std::ifstream in(textFile, std::ios::binary);
        if (!in) {
            report(EG_OPEN, textFile, "file not found", 2);
            return;
        }
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (const auto eofMark = all.find('\x1A'); eofMark != std::string::npos)
            all.resize(eofMark);
        std::size_t pos = 0;
        while (pos < all.size()) {
            std::size_t nl = all.find('\n', pos);
            if (nl == std::string::npos)
                nl = all.size();
            std::string line = all.substr(pos, nl - pos);
            pos = nl + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!append())
                return;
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
            flush();
        }
        syncFiles();
        releaseRecordLocks();
    }

private:
    struct Ix {
        std::unique_ptr<NtxIndex> ntx;
        KeyFunction key;
        std::string path;
    };
    struct Relation {
        WorkArea* child;
        KeyFunction key;
        std::string expr;
    };

    KeyFunction compile(const std::string& expression) const {
        KeyFunction k;
        if (ws_.compiler) {
            try {
                k = ws_.compiler(expression, *this);
            } catch (const Error&) {
                k = {};
            }
        }
        if (!k)
            k = simpleKeyFunction(expression, *this);
        return k;
    }

    void attach(const std::string& path, const std::string* expression, KeyFunction key) {
        flush();
        auto ntx = std::make_unique<NtxIndex>();
        std::string why;
        auto r = ntx->open(path, !shared(), why);
        if (r == NtxIndex::OpenResult::Refused) {
            report(EG_OPEN, ntx->fileName(), why, 32);
            return;
        }
        bool rebuild = r != NtxIndex::OpenResult::Ok;
        if (r == NtxIndex::OpenResult::Missing && !expression) {
            report(EG_OPEN, ntx->fileName(), why, 2);
            return;
        }
        std::string expr = expression ? *expression : (rebuild ? "" : ntx->expression());
        if (!rebuild && expression && !sameExpression(ntx->expression(), *expression))
            rebuild = true;
        if (!key && !expr.empty())
            key = compile(expr);
        if (!rebuild && key) {
            // A key of another length means the file was built on something else.
            Value v;
            key(*this, v);
            if (v.isText() && v.str().size() != ntx->keyLen())
                rebuild = true;
        }
        if (rebuild) {
            if (!key || expr.empty()) {
                report(EG_CORRUPTION, ntx->fileName(),
                       "index cannot be trusted and its key is unknown: " + why);
                return;
            }
            const bool unique = r == NtxIndex::OpenResult::Ok && ntx->unique();
            ntx.reset(); // an exclusive open of the old file would refuse the new one
            createIndex(path, expr, key, unique);
            if (indexes_.size() > 1) {
                // createIndex made it controlling; an attach keeps the order.
                order_ = order_ == static_cast<int>(indexes_.size()) ? 1 : order_;
            }
            return;
        }
        indexes_.push_back({std::move(ntx), std::move(key), path});
        healTail(indexes_.size() - 1);
        if (order_ == 0) {
            order_ = static_cast<int>(indexes_.size());
            goTop();
        }
    }

    // A station killed between writing a row and its key leaves the row
    // outside the index, or under the blank key of its append (or both
    // under its key and the blank one, see NtxIndex's commit). The last
    // rows are looked up (a few seeks) and any missing is put in, under the
    // index lock, or the index rebuilt when the table is ours alone.
    void healTail(std::size_t i) {
        constexpr std::uint32_t kRows = 8;
        Ix& ix = indexes_[i];
        if (!ix.key)
            return;
        const std::uint32_t n = dbf_->refreshCount();
        std::vector<char> rec(dbf_->recordLength());
        const std::string blank = keyFor(ix, blank_.data());
        try {
            for (std::uint32_t r = n > kRows ? n - kRows + 1 : 1; r <= n; ++r) {
                if (!dbf_->readRecord(r, rec.data()))
                    break;
                const std::string k = keyFor(ix, rec.data());
                const bool listed =
                    ix.ntx->find(k.data(), r) ||
                    (ix.ntx->unique() && ix.ntx->seek(k.data(), k.size()) && ix.ntx->key() == k);
                if (listed && (k == blank || !ix.ntx->find(blank.data(), r)))
                    continue;
                if (!shared()) {
                    rebuildIndex(i);
                    return;
                }
                // Read again under the lock: the row's writer may be at work.
                updateIndex(i, [&](NtxIndex& x) {
                    x.repair(
                        blank.data(),
                        [&] {
                            if (!dbf_->readRecord(r, rec.data()))
                                return std::string();
                            return keyFor(ix, rec.data());
                        },
                        r);
                });
            }
        } catch (const NtxDamaged&) {
            rebuildIndex(i);
        }
    }

    static bool sameExpression(const std::string& a, const std::string& b) {
        auto norm = [](const std::string& s) {
            std::string r;
            for (char c : s)
                if (c != ' ')
                    r += c;
            return upper(r);
        };
        return norm(a) == norm(b);
    }

    // Keys of every record in record order; keyLen from the first key (or
    // the blank record's when the table is empty) unless given.
    NtxKeys collectKeys(const KeyFunction& key, std::size_t keyLen, int dec, int* decOut) {
        NtxKeys keys;
        const std::uint32_t n = dbf_->refreshCount();
        const std::uint32_t recLen = dbf_->recordLength();
        const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / recLen);
        std::vector<char> chunk(std::size_t(per) * recLen);
        Value v;
        const char* saved = cur_;
        const bool savedLoaded = loaded_;
        loaded_ = true;
        auto finish = [&] {
            cur_ = saved;
            loaded_ = savedLoaded;
        };
        try {
            if (keyLen == 0) {
                std::vector<char> first(recLen, ' ');
                if (n > 0)
                    dbf_->readRecords(1, 1, first.data());
                cur_ = first.data();
                key(*this, v);
                if (v.isNumber()) {
                    keyLen = v.width() > 0 ? std::size_t(v.width()) : 10;
                    dec = v.decimals() > 0 ? v.decimals() : 0;
                } else if (v.isDate()) {
                    keyLen = 8;
                } else if (v.isLogical()) {
                    keyLen = 1;
                } else {
                    keyLen = std::min<std::size_t>(v.str().size(), 256);
                }
                if (keyLen == 0) {
                    finish();
                    return keys;
                }
            }
            keys.keyLen = keyLen;
            keys.keys.resize(std::size_t(n) * keyLen);
            keys.recnos.reserve(n);
            std::size_t at = 0;
            for (std::uint32_t r = 1; r <= n;) {
                std::uint32_t got = per;
                const char* recs = dbf_->viewRecords(r, got, chunk.data());
                if (got == 0)
                    break;
                for (std::uint32_t i = 0; i < got; ++i) {
                    cur_ = recs + std::size_t(i) * recLen;
                    key(*this, v);
                    char* dst = keys.keys.data() + at;
                    if (v.isText() && !v.isNil()) {
                        const std::string& s = v.str();
                        const std::size_t c = std::min(s.size(), keyLen);
                        std::memcpy(dst, s.data(), c);
                        std::memset(dst + c, ' ', keyLen - c);
                    } else {
                        std::memcpy(dst, ntxKey(v, keyLen, dec).data(), keyLen);
                    }
                    at += keyLen;
                    keys.recnos.push_back(r + i);
                }
                r += got;
            }
            keys.keys.resize(at);
        } catch (...) {
            finish();
            throw;
        }
        finish();
        if (decOut)
            *decOut = dec;
        return keys;
    }

    std::string keyFor(Ix& ix, const char* record) {
        if (!ix.key) {
            report(EG_ARG, ix.ntx->fileName(), "index key cannot be evaluated", 0, false);
            return std::string(ix.ntx->keyLen(), ' ');
        }
        const char* saved = cur_;
        const bool savedLoaded = loaded_;
        cur_ = record;
        loaded_ = true;
        Value v;
        try {
            ix.key(*this, v);
        } catch (...) {
            cur_ = saved;
            loaded_ = savedLoaded;
            throw;
        }
        cur_ = saved;
        loaded_ = savedLoaded;
        return ntxKey(v, ix.ntx->keyLen(), ix.ntx->keyDecimals());
    }

    void rebuildIndex(std::size_t i) {
        Ix& ix = indexes_[i];
        if (!ix.key) {
            report(EG_CORRUPTION, ix.ntx->fileName(),
                   "index cannot be trusted and its key is unknown");
            return;
        }
        NtxKeys keys = collectKeys(ix.key, ix.ntx->keyLen(), ix.ntx->keyDecimals(), nullptr);
        ix.ntx->rebuild(keys);
        synced_ = false;
    }

    // Runs an index read; a damaged file is rebuilt from its key and the read
    // tried once more.
    template <class F, class G> void withIndex(F&& op, G&& then) {
        const std::size_t i = static_cast<std::size_t>(order_ - 1);
        for (int attempt = 0;; ++attempt) {
            try {
                bool ok = op(*indexes_[i].ntx);
                if (ok && indexes_[i].ntx->recno() > dbf_->count() &&
                    indexes_[i].ntx->recno() > dbf_->refreshCount())
                    throw NtxDamaged("index lists a record past the end of the table");
                then(ok);
                return;
            } catch (const NtxDamaged& e) {
                if (attempt > 0 || !indexes_[i].key) {
                    report(EG_CORRUPTION, indexes_[i].ntx->fileName(), e.what(), 0, true);
                    then(false);
                    return;
                }
                rebuildIndex(i);
            }
        }
    }

    template <class F> void updateIndex(std::size_t i, F&& op) {
        for (int attempt = 0;; ++attempt) {
            try {
                op(*indexes_[i].ntx);
                return;
            } catch (const NtxDamaged& e) {
                if (attempt > 0 || !indexes_[i].key) {
                    report(EG_CORRUPTION, indexes_[i].ntx->fileName(), e.what(), 0, true);
                    return;
                }
                rebuildIndex(i); // the rebuilt index already holds the new key
                return;
            }
        }
    }

    void syncFiles() {
        dbf_->sync();
        for (Ix& ix : indexes_)
            ix.ntx->sync();
    }

    void place(std::uint32_t recno) {
        recno_ = recno;
        eof_ = false;
        loaded_ = false;
    }
    void placeFromIndex(bool ok) {
        if (ok)
            place(indexes_[static_cast<std::size_t>(order_ - 1)].ntx->recno());
        else
            toEof();
        synced_ = ok;
    }
    void toEof() {
        recno_ = dbf_->count() + 1;
        eof_ = true;
        loaded_ = false;
        synced_ = false;
    }
    void goTopNatural() {
        if (dbf_->refreshCount() == 0)
            toEof();
        else
            place(1);
    }

    void skipNatural(long n) {
        if (n > 0) {
            if (eof_)
                return;
            const std::uint64_t to = std::uint64_t(recno_) + std::uint64_t(n);
            if (to <= dbf_->count() || to <= dbf_->refreshCount())
                place(static_cast<std::uint32_t>(to));
            else
                toEof();
        } else {
            std::uint64_t back = std::uint64_t(-n);
            std::uint32_t from = recno_;
            if (eof_) {
                from = dbf_->refreshCount() + 1;
            }
            if (back >= from) {
                bof_ = true;
                goTopNatural();
                return;
            }
            place(static_cast<std::uint32_t>(from - back));
        }
    }

    // Puts the index cursor on the current record's entry.
    void syncCursor() {
        if (synced_ || eof_)
            return;
        Ix& ix = indexes_[static_cast<std::size_t>(order_ - 1)];
        load();
        const std::string k = keyFor(ix, cur_);
        if (!ix.ntx->find(k.data(), recno_)) {
            // Not in the index under its key: continue from where the key sorts.
            ix.ntx->seek(k.data(), k.size(), recno_);
        }
        synced_ = true;
    }

    void skipIndexed(long n) {
        withIndex(
            [&](NtxIndex& x) {
                if (n > 0) {
                    if (eof_)
                        return false;
                    syncCursor();
                    const std::uint32_t start = recno_;
                    bool ok = x.positioned();
                    // A cursor that landed after a vanished entry already moved.
                    long steps = n;
                    if (ok && (x.recno() != start))
                        --steps;
                    for (; ok && steps > 0; --steps)
                        ok = x.next();
                    return ok;
                }
                long steps = -n;
                if (eof_) {
                    if (!x.last()) {
                        bof_ = true; // nothing before the end: both ends at once
                        return false;
                    }
                    --steps;
                } else {
                    syncCursor();
                    if (!x.positioned() && !x.last())
                        return false;
                }
                bool ok = true;
                for (; ok && steps > 0; --steps)
                    ok = x.prev();
                if (!ok) {
                    bof_ = true;
                    return x.first();
                }
                return true;
            },
            [&](bool ok) { placeFromIndex(ok); });
    }

    void load() const {
        if (loaded_)
            return;
        cur_ = buf_.data();
        if (eof_ || !dbf_->readRecord(recno_, buf_.data()))
            std::memcpy(buf_.data(), blank_.data(), buf_.size());
        loaded_ = true;
    }

    void beginChange() {
        load();
        if (cur_ != buf_.data()) {
            std::memcpy(buf_.data(), cur_, buf_.size());
            cur_ = buf_.data();
        }
        if (!dirty_) {
            orig_ = buf_;
            dirty_ = true;
        }
    }

    // Writes a changed record and moves the index entries whose keys
    // changed. When a write fails the row and the indexes done so far are
    // put back, so that table and indexes agree, and the error goes on.
    void flush() {
        if (!dirty_)
            return;
        dirty_ = false;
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
                    updateIndex(i,
                                [&](NtxIndex& x) { x.move(before.data(), after.data(), recno_); });
                    if (static_cast<int>(i) + 1 == order_)
                        synced_ = false;
                }
            }
        } catch (...) {
            for (std::size_t i = 0; i < done; ++i) {
                NtxIndex& x = *indexes_[i].ntx;
                const auto& [before, after] = keys[i];
                if (appended)
                    quietly([&] { x.remove(after.data(), recno_); });
                else if (before != after)
                    quietly([&] { x.move(after.data(), before.data(), recno_); });
            }
            if (written && !appended)
                quietly([&] { dbf_->writeRecord(recno_, orig_.data()); });
            if ((appended || freshAppend_ == recno_) && takeBackAppend())
                toEof();
            buf_ = orig_;
            cur_ = buf_.data();
            synced_ = false;
            throw;
        }
        freshAppend_ = 0;
    }

    // A shared append whose row could not be filled goes again when no other
    // station has appended since: its blank keys, then the row. Exclusive
    // appends are taken back by the caller.
    bool takeBackAppend() {
        freshAppend_ = 0;
        if (!shared()) {
            dbf_->undoAppend(recno_);
            return true;
        }
        if (!dbf_->lockAppend())
            return false;
        bool last = false;
        quietly([&] { last = dbf_->countForAppend() == recno_; });
        if (last) {
            for (Ix& ix : indexes_) {
                const std::string k = keyFor(ix, blank_.data());
                quietly([&] { ix.ntx->remove(k.data(), recno_); });
            }
            dbf_->undoAppend(recno_);
        }
        dbf_->unlockAppend();
        return last;
    }

    // One step of putting things back after a failed write; its own failure
    // was reported already and the first error is the one that goes on.
    template <class F> static void quietly(F&& op) {
        try {
            op();
        } catch (const Error&) {
        } catch (const NtxDamaged&) {
        }
    }

    void moved() {
        for (auto& rel : relations_) {
            if (eof_) {
                rel.child->go(0);
                continue;
            }
            Value v;
            rel.key(*this, v);
            if (rel.child->order() == 0 && v.isNumber())
                rel.child->go(static_cast<std::uint32_t>(v.num()));
            else
                rel.child->seek(v, false);
        }
    }

    void releaseRecordLocks() {
        for (std::uint32_t r : locks_)
            dbf_->unlockRecord(r);
        locks_.clear();
    }
    void releaseLocks() {
        freshAppend_ = 0; // the append is over
        releaseRecordLocks();
        if (fileLocked_) {
            dbf_->unlockFile();
            fileLocked_ = false;
        }
    }

    AreaSet& ws_;
    std::string alias_;
    std::string path_;
    std::unique_ptr<DbfFile> dbf_;
    std::vector<Ix> indexes_;
    std::vector<Relation> relations_;
    int order_ = 0;

    std::uint32_t recno_ = 0;
    bool eof_ = true;
    bool bof_ = false;
    bool found_ = false;
    bool synced_ = false;

    mutable std::vector<char> buf_;
    mutable const char* cur_ = nullptr;
    mutable bool loaded_ = false;
    std::vector<char> blank_;
    std::vector<char> orig_;
    bool dirty_ = false;
    bool pendingAppend_ = false;    // appended row not yet on disk (exclusive)
    std::uint32_t freshAppend_ = 0; // appended blank row not yet filled (shared)

    std::vector<std::uint32_t> locks_;
    bool fileLocked_ = false;
};

} // namespace

struct Workspace::Impl : AreaSet {};

Value WorkArea::get(std::string_view name) const {
    const int i = fieldIndex(name);
    if (i < 0) {
        report(EG_NOFIELD, path(), "no such field: " + std::string(name));
        return {};
    }
    return get(i);
}

void WorkArea::put(std::string_view name, const Value& v) {
    const int i = fieldIndex(name);
    if (i < 0) {
        report(EG_NOFIELD, path(), "no such field: " + std::string(name));
        return;
    }
    put(i, v);
}

Workspace::Workspace() : d(std::make_unique<Impl>()) {}
Workspace::~Workspace() {
    closeAll();
}

WorkArea* Workspace::use(const std::string& path, const std::string& alias, OpenMode mode) {
    const std::string name = alias.empty() ? upper(baseName(path)) : alias;
    if (isOpen(name)) {
        report(EG_OPEN, path, "alias already in use: " + name);
        return nullptr;
    }
    auto dbf = std::make_unique<DbfFile>();
    dbf->setToday(&d->today);
    std::string why;
    switch (dbf->open(path, mode == OpenMode::Exclusive, why)) {
    case DbfFile::OpenResult::Ok:
        break;
    case DbfFile::OpenResult::Refused:
        d->netErr = true;
        return nullptr;
    case DbfFile::OpenResult::Missing:
        report(EG_OPEN, dbf->fileName(), why, 2, false);
        return nullptr;
    case DbfFile::OpenResult::Damaged:
        report(EG_CORRUPTION, dbf->fileName(), why);
        return nullptr;
    }
    d->netErr = false;
    d->areas.push_back(std::make_unique<Area>(*d, name, path, std::move(dbf)));
    d->selected = d->areas.back().get();
    return d->selected;
}

bool Workspace::netErr() const {
    return d->netErr;
}
void Workspace::setNetErr(bool e) {
    d->netErr = e;
}

void Workspace::close(const std::string& alias) {
    WorkArea* a = area(alias);
    if (!a)
        return;
    for (auto& other : d->areas)
        static_cast<Area*>(other.get())->forget(a);
    if (d->selected == a)
        d->selected = nullptr;
    std::erase_if(d->areas, [&](const auto& p) { return p.get() == a; });
}

void Workspace::closeAll() {
    for (auto& a : d->areas)
        a->clearRelations();
    d->areas.clear();
    d->selected = nullptr;
}

bool Workspace::select(const std::string& alias) {
    WorkArea* a = area(alias);
    if (a)
        d->selected = a;
    return a != nullptr;
}

bool Workspace::isOpen(const std::string& alias) const {
    return area(alias) != nullptr;
}

WorkArea* Workspace::area(const std::string& alias) const {
    for (const auto& a : d->areas)
        if (sameName(a->alias(), alias))
            return a.get();
    return nullptr;
}

WorkArea* Workspace::selected() const {
    return d->selected;
}

std::vector<WorkArea*> Workspace::areas() const {
    std::vector<WorkArea*> r;
    for (const auto& a : d->areas)
        r.push_back(a.get());
    return r;
}

void Workspace::commitAll() {
    for (auto& a : d->areas)
        a->commit();
}

void Workspace::unlockAll() {
    for (auto& a : d->areas)
        a->unlockAll();
}

void Workspace::create(const std::string& path, const std::vector<FieldDef>& fields,
                       const TodayFunction& today) {
    std::string why;
    if (!DbfFile::create(path, fields, why, today))
        report(EG_CREATE, path + ".dbf", why, 0, false);
}

void Workspace::setToday(TodayFunction today) {
    d->today = std::move(today);
}

void Workspace::setKeyCompiler(KeyCompiler c) {
    d->compiler = std::move(c);
}

const KeyCompiler& Workspace::keyCompiler() const {
    return d->compiler;
}

} // namespace xbase
