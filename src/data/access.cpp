/*
 * Table access for one station over one workspace. retry is the shared timed loop: NET_USE,
 * REC_LOCK, FIL_LOCK and ADD_REC each wrap one engine attempt in it. OPEN builds on NET_USE with
 * existence checks, messages and its index, and openTables chains OPEN. CONSEC also opens consec
 * through NET_USE. INDENT and INDENT2 go through uniqueKey, which draws keys from makeKey and the
 * random source. Several calls leave a fixed area selected (wdata or detail), and callers rely on
 * that afterwards.
 */
#include "data/access.h"

#include "data/paths.h"
#include "data/settings.h"
#include "data/valuefuncs.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "xbase/error.h"
#include "xbase/text.h"

#include <random>

namespace bp {

namespace {

// Converted once, on first use.
const std::string& openTitle() {
    static const std::string t = cp874("ส่วนการเปิดแฟ้ม");
    return t;
}

} // namespace

TableAccess::TableAccess(xbase::Workspace& ws, Prompts& prompts, const Clock& clock)
    : ws_(ws), prompts_(prompts), clock_(clock) {
    // The default random source: a Mersenne Twister seeded from random_device, returning the low
    // 16 bits of each draw; setRandom replaces it.
    random_ = [gen = std::mt19937(std::random_device{}())]() mutable {
        return static_cast<unsigned>(gen() & 0xFFFFu);
    };
}

void waitUntil(const Clock& clock, const std::function<bool()>& attempt) {
    while (!attempt())
        clock.pause(kRetryPauseMs);
}

// The limit is measured on the monotonic clock from the first attempt, and one attempt is always
// made; seconds 0 never runs out. E.g. 0.05 s: attempts about 10 ms apart, and false after the
// first failure at 50 ms or later.
bool TableAccess::retry(double seconds, const std::function<bool()>& attempt) {
    const std::int64_t start = clock_.monotonicMs();
    for (;;) {
        if (attempt())
            return true;
        if (seconds != 0 && static_cast<double>(clock_.monotonicMs() - start) >= seconds * 1000.0)
            return false;
        clock_.pause(kRetryPauseMs);
    }
}

bool TableAccess::NET_USE(std::string_view file, bool exclusive, double seconds,
                          std::string_view alias) {
    const std::string path = realPath("", file);
    const std::string name = alias.empty() ? xbase::baseName(path) : std::string(alias);
    const auto mode = exclusive ? xbase::OpenMode::Exclusive : xbase::OpenMode::Shared;
    if (ws_.isOpen(name))
        ws_.close(name); // the area is reused, as USE does
    return retry(seconds, [&] {
        // The net-error flag is cleared before each attempt.
        ws_.setNetErr(false);
        return ws_.use(path, name, mode) != nullptr;
    });
}

bool TableAccess::OPEN(std::string_view dir, std::string_view file, const std::string& key,
                       bool exclusive, std::string_view displayName, std::string_view indexName,
                       std::string_view alias) {
    const std::string name = alias.empty() ? std::string(file) : std::string(alias);
    if (ws_.isOpen(name))
        ws_.close(name);

    // The table's file is looked for with its extension case ignored.
    if (!existsNoCase(realPath(dir, std::string(file) + ".DBF"))) {
        prompts_.info(openTitle(), cp874("ไม่พบแฟ้ม ") + std::string(displayName));
        ws_.unlockAll();
        return false;
    }
    if (!NET_USE(realPath(dir, file), exclusive, openLimit_, name)) {
        prompts_.info(openTitle(), cp874("ไม่สามารถเปิดแฟ้ม ") + std::string(displayName));
        ws_.unlockAll();
        return false;
    }
    xbase::WorkArea* area = ws_.area(name);
    if (!key.empty() && !indexName.empty()) {
        const std::string index = realPath(dir, indexName);
        // An exclusive open always rebuilds the index; a shared one attaches the existing file and
        // makes it order 1.
        if (exclusive || !existsNoCase(index + ".NTX")) {
            buildIndex(ws_, *area, index, key);
        } else {
            area->clearIndexes();
            area->addIndex(index, keyFunction(ws_, key, *area));
            area->setOrder(1);
        }
    }
    // Locks are released on each of OPEN's return paths.
    ws_.unlockAll();
    ws_.select(name);
    return true;
}

bool TableAccess::OPEN(const TableDef& table, const Settings& settings, bool exclusive) {
    return OPEN(dirSetting(settings, table.dir), table.file, table.indexKey, exclusive, table.file,
                table.file, table.alias);
}

bool TableAccess::openTables(const Settings& settings, std::initializer_list<TableId> tables) {
    // Tables from earlier are closed first; when an OPEN fails, the tables opened before it stay
    // open.
    ws_.closeAll();
    for (const TableId id : tables)
        if (!OPEN(tableDef(id), settings))
            return false;
    return true;
}

bool TableAccess::REC_LOCK(double seconds) {
    xbase::WorkArea* area = ws_.selected();
    // Without a selected area no attempt is made.
    return area && retry(seconds, [area] { return area->lockRecord(); });
}

bool TableAccess::FIL_LOCK(double seconds) {
    xbase::WorkArea* area = ws_.selected();
    return area && retry(seconds, [area] { return area->lockFile(); });
}

bool TableAccess::ADD_REC(double seconds) {
    xbase::WorkArea* area = ws_.selected();
    return area && retry(seconds, [&] {
               ws_.setNetErr(false);
               return area->append();
           });
}

bool TableAccess::E_SEEK(std::string_view prefix) {
    xbase::WorkArea* area = ws_.selected();
    if (!area)
        return true;
    // E.g. "AB" becomes "AC", and the soft seek stops at the first key at or after "AC", past
    // every "AB…" key; "A" followed by 0xFF becomes "B".
    std::string key(prefix);
    // Raise the last byte; a 0xFF byte carries into the one before it.
    while (!key.empty() && static_cast<unsigned char>(key.back()) == 0xFF)
        key.pop_back();
    if (key.empty()) {
        area->goBottom();
        area->skip(1);
        return true;
    }
    key.back() = static_cast<char>(static_cast<unsigned char>(key.back()) + 1);
    area->seek(xbase::Value::text(key), true);
    return true;
}

std::string TableAccess::CONSEC(std::string_view dir, std::string_view mode, double number) {
    // The result stays all zeros when consec is missing or cannot be opened.
    std::string result(10, '0');
    const std::string file = realPath(dir, "consec");
    if (ws_.isOpen("consec"))
        ws_.close("consec");
    if (existsNoCase(file + ".DBF") && NET_USE(file, true, openLimit_, "consec")) {
        xbase::WorkArea* area = ws_.area("consec");
        const int field = area->fieldIndex("CSNO");
        double counter = 0;
        // On an empty table this leaves eof, so the counter stays 0.
        area->go(1);
        if (!area->eof() && field >= 0)
            counter = area->get(field).num();
        result = ZERO(counter, 10);
        if ((mode == "W" || mode == "w") && field >= 0) {
            bool ok = true;
            if (area->eof())
                ok = ADD_REC(0); // a counter table without its row gets one
            else
                ok = REC_LOCK(0);
            if (ok) {
                // E.g. with number 0 and counter 41, 42 is stored; with number 100, 101 is stored.
                area->put(field, xbase::Value::number(number == 0 ? counter + 1 : number + 1));
                area->commit();
            }
            // Locks are released whether or not the lock or append succeeded.
            area->unlockAll();
        }
        ws_.close("consec");
    }
    ws_.select("wdata");
    return result;
}

std::string TableAccess::makeKey() {
    const QDateTime now = clock_.now();
    std::string key = now.date().toString(QStringLiteral("yyyyMMdd")).toStdString() +
                      now.time().toString(QStringLiteral("HHmmss")).toStdString();
    // Three 16-bit draws multiplied give at most about 2.8e14, which fits in unsigned long long;
    // its first ten digits are kept and a shorter number is padded with spaces, e.g. draws 2, 3
    // and 5 give "30" and eight spaces.
    const unsigned long long product = static_cast<unsigned long long>(random_() & 0xFFFFu) *
                                       (random_() & 0xFFFFu) * (random_() & 0xFFFFu);
    std::string digits = std::to_string(product).substr(0, 10);
    digits.resize(10, ' ');
    return key + digits;
}

bool TableAccess::uniqueKey(std::string_view areaAlias, std::string_view prefix, std::string& key) {
    xbase::WorkArea* area = ws_.area(std::string(areaAlias));
    // A missing area raises a defaultable error; when the raise returns, a fresh key is still
    // given, unchecked, and the result is false.
    if (!area) {
        xbase::ErrorRecord rec;
        rec.genCode = xbase::EG_NOALIAS;
        rec.subsystem = "BASE";
        rec.description = "Alias does not exist";
        rec.operation = std::string(areaAlias);
        rec.canDefault = true;
        xbase::raiseError(rec);
        key = makeKey();
        return false;
    }
    // The row is saved because each seek moves the record pointer; it is restored after the loop.
    const std::uint32_t row = area->recNo();
    do {
        key = makeKey();
    } while (area->seek(xbase::Value::text(std::string(prefix) + key)));
    area->go(row);
    return true;
}

std::string TableAccess::INDENT() {
    std::string key;
    uniqueKey("DETAIL", {}, key);
    ws_.select("wdata");
    return key;
}

std::string TableAccess::INDENT2(std::string_view recordKey) {
    // The record key is cut or space-padded to exactly 24 bytes, the length of a makeKey key.
    std::string prefix(recordKey.substr(0, 24));
    prefix.resize(24, ' ');
    std::string key;
    uniqueKey("BATCHING", prefix, key);
    ws_.select("detail");
    return key;
}

} // namespace bp
