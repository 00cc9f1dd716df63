// A work area's indexes: attaching, building, rebuilding when damaged,
// repairing the entries of the last rows, keys of records.
#include "area.h"

#include "simplekey.h"

#include <algorithm>
#include <cstring>

namespace xbase::detail {

void Area::createIndex(const std::string& path, const std::string& expression, KeyFunction key,
                       bool unique) {
    // Pending changes are written before the keys are read from disk.
    flush();
    if (!key)
        key = compile(expression);
    if (!key) {
        report(EG_ARG, path, "index key cannot be evaluated: " + expression);
        return;
    }
    int keyDec = 0;
    // Keys of all records are built first; the length comes from the first record's key (the blank
    // row when empty) and keyDec receives the decimals used.
    NtxKeys keys = collectKeys(key, 0, 0, &keyDec);
    // A zero length means the first key was empty text, so no index is made.
    if (keys.keyLen == 0) {
        report(EG_ARG, path, "index key is empty: " + expression);
        return;
    }
    // Close this area's own open of the file before it is rewritten.
    const std::string existing = os::findFile(path + ".ntx");
    // This area's handle on that file is dropped and the order reset, since the controlling index
    // may be the one removed.
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (!existing.empty() && indexes_[i].ntx->fileName() == existing) {
            indexes_.erase(indexes_.begin() + std::ptrdiff_t(i));
            order_ = 0;
            break;
        }
    }
    auto ntx = std::make_unique<NtxIndex>();
    std::string why;
    // The file is opened exclusively when the table is.
    const auto r = ntx->create(path, !shared(), expression, keyDec, unique, keys, why);
    if (r != NtxIndex::OpenResult::Ok) {
        // A refused open is reported as an open error with code 32, any other failure as a create
        // error.
        report(r == NtxIndex::OpenResult::Refused ? EG_OPEN : EG_CREATE, path + ".ntx", why,
               r == NtxIndex::OpenResult::Refused ? 32 : 0);
        return;
    }
    indexes_.push_back({std::move(ntx), std::move(key), path});
    // The new index becomes the controlling one and the cursor goes to its top.
    order_ = static_cast<int>(indexes_.size());
    goTop();
}

void Area::addIndex(const std::string& path, KeyFunction key) {
    attach(path, nullptr, std::move(key));
}

void Area::attachIndex(const std::string& path, const std::string& expression, KeyFunction key) {
    attach(path, &expression, std::move(key));
}

void Area::clearIndexes() {
    flush();
    indexes_.clear();
    order_ = 0;
    synced_ = false;
}

void Area::setOrder(int n) {
    flush();
    // Any number outside 0 to the index count selects natural order.
    if (n < 0 || n > static_cast<int>(indexes_.size()))
        n = 0;
    order_ = n;
    synced_ = false;
}

std::string Area::indexKey(int n) const {
    // 0 means the controlling index; in natural order that stays 0 and gives an empty string.
    if (n == 0)
        n = order_;
    if (n < 1 || n > static_cast<int>(indexes_.size()))
        return {};
    return indexes_[static_cast<std::size_t>(n - 1)].ntx->expression();
}

std::string Area::indexName(int n) const {
    if (n < 1 || n > indexCount())
        return {};
    return baseName(indexes_[static_cast<std::size_t>(n - 1)].path);
}

KeyFunction Area::compile(const std::string& expression) const {
    KeyFunction k;
    // The workspace compiler is tried first with its errors swallowed, then simpleKeyFunction; an
    // empty result means neither could handle the expression.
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

void Area::attach(const std::string& path, const std::string* expression, KeyFunction key) {
    flush();
    auto ntx = std::make_unique<NtxIndex>();
    std::string why;
    auto r = ntx->open(path, !shared(), why);
    // A refused open is reported and nothing is attached.
    if (r == NtxIndex::OpenResult::Refused) {
        report(EG_OPEN, ntx->fileName(), why, 32);
        return;
    }
    // Any result other than Ok calls for a rebuild, which needs a known expression and key.
    bool rebuild = r != NtxIndex::OpenResult::Ok;
    // addIndex passes no expression, so a missing file cannot be built and is an error.
    if (r == NtxIndex::OpenResult::Missing && !expression) {
        report(EG_OPEN, ntx->fileName(), why, 2);
        return;
    }
    // The expression comes from the caller, else from the file when it opened well.
    std::string expr = expression ? *expression : (rebuild ? "" : ntx->expression());
    // Spacing and letter case are ignored in the comparison.
    if (!rebuild && expression && !sameExpression(ntx->expression(), *expression))
        rebuild = true;
    if (!key && !expr.empty())
        key = compile(expr);
    if (!rebuild && key) {
        // A key of another length means the file was built on something else.
        Value v;
        // Evaluated on the current row: a 10-character text key against a file built with 12
        // forces a rebuild.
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
        // The unique flag is kept from a file that opened well; any other file is rebuilt
        // non-unique.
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
    // The last rows' entries are checked and repaired before the index is used.
    healTail(indexes_.size() - 1);
    // The first attached index becomes controlling; later ones keep the current order.
    if (order_ == 0) {
        order_ = static_cast<int>(indexes_.size());
        goTop();
    }
}

void Area::healTail(std::size_t i) {
    constexpr std::uint32_t kRows = 8;
    Ix& ix = indexes_[i];
    if (!ix.key)
        return;
    const std::uint32_t n = dbf_->refreshCount();
    std::vector<char> rec(dbf_->recordLength());
    const std::string blank = keyFor(ix, blank_.data());
    try {
        // Checks the last 8 rows: with 20 rows, rows 13 to 20; with 5, rows 1 to 5.
        for (std::uint32_t r = n > kRows ? n - kRows + 1 : 1; r <= n; ++r) {
            if (!dbf_->readRecord(r, rec.data()))
                break;
            const std::string k = keyFor(ix, rec.data());
            // A row counts as listed when find matches key and number, or, in a unique index, when
            // its key is present under any number.
            const bool listed =
                ix.ntx->find(k.data(), r) ||
                (ix.ntx->unique() && ix.ntx->seek(k.data(), k.size()) && ix.ntx->key() == k);
            // A listed row still needs repair when it also sits under the blank key, unless its
            // own key is blank.
            if (listed && (k == blank || !ix.ntx->find(blank.data(), r)))
                continue;
            // Exclusive: a rebuild is the whole repair and ends the check.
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
        // Damage met while checking leads to a full rebuild.
        rebuildIndex(i);
    }
}

bool Area::sameExpression(const std::string& a, const std::string& b) {
    // Blanks are removed and letters upper-cased, so "a + b" and "A+B" count as the same
    // expression.
    auto norm = [](const std::string& s) {
        std::string r;
        for (char c : s)
            if (c != ' ')
                r += c;
        return upper(r);
    };
    return norm(a) == norm(b);
}

NtxKeys Area::collectKeys(const KeyFunction& key, std::size_t keyLen, int dec, int* decOut) {
    NtxKeys keys;
    const std::uint32_t n = dbf_->refreshCount();
    const std::uint32_t recLen = dbf_->recordLength();
    // Records are read about 1 MiB at a time: with 200-byte rows, 5242 per chunk, and at least one
    // even when a row exceeds 1 MiB.
    const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / recLen);
    std::vector<char> chunk(std::size_t(per) * recLen);
    Value v;
    // cur_ and loaded_ are borrowed so the key function sees each row as the current one; finish
    // puts them back, on error too.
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
            // Key length from the first key: a number's own width or 10, a date 8, a logical 1, a
            // text its length up to 256.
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
            // viewRecords may deliver fewer rows than asked through got; 0 ends the loop early and
            // the keys are cut to what was read.
            const char* recs = dbf_->viewRecords(r, got, chunk.data());
            if (got == 0)
                break;
            for (std::uint32_t i = 0; i < got; ++i) {
                cur_ = recs + std::size_t(i) * recLen;
                key(*this, v);
                char* dst = keys.keys.data() + at;
                // Text is cut or blank-padded to keyLen; other values go through ntxKey.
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

std::string Area::keyFor(Ix& ix, const char* record) {
    // Without a key function the error is reported and a blank key of the file's length is used.
    if (!ix.key) {
        report(EG_ARG, ix.ntx->fileName(), "index key cannot be evaluated", 0, false);
        return std::string(ix.ntx->keyLen(), ' ');
    }
    // The record is made current for the key function, and cur_ and loaded_ are restored on every
    // way out.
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

void Area::rebuildIndex(std::size_t i) {
    Ix& ix = indexes_[i];
    if (!ix.key) {
        report(EG_CORRUPTION, ix.ntx->fileName(), "index cannot be trusted and its key is unknown");
        return;
    }
    // Keeps the file's own key length and decimals instead of deriving them as createIndex does.
    NtxKeys keys = collectKeys(ix.key, ix.ntx->keyLen(), ix.ntx->keyDecimals(), nullptr);
    ix.ntx->rebuild(keys);
    // The index cursor is no longer on the current record's entry.
    synced_ = false;
}

} // namespace xbase::detail
