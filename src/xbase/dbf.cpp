/*
 * Reads and writes dBASE-style tables: a header with field descriptors, fixed-length records whose
 * first byte comes before the fields, and an optional block-addressed memo file. open locks the
 * file, parses the header, and memory-maps the file only for exclusive use. readRecord serves
 * records from the map, from a read-ahead window or by direct reads. Writes go straight to the
 * file and patch the window. The record count and date reach the header through writeHeader or
 * flush, at once for a shared append and later for exclusive use. decode and encode convert one
 * field to and from a Value, using the memo file for memo fields.
 */
#include "dbf.h"
#include "bytes.h"
#include "text.h"

#include "dates.h"
#include "error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace xbase {

namespace {

// Keeps the record length within the header's 16-bit record length field.
constexpr std::uint32_t kMaxRecLen = 65535;
// Target size of the read-ahead window; records per window are this divided by the record length,
// with a minimum of 1.
constexpr std::size_t kWindowBytes = 64 * 1024;
// Upper bound on the bytes read for one memo text.
constexpr std::uint32_t kMemoCap = 16 * 1024 * 1024;

using bytes::get16;
using bytes::get32;
using bytes::put16;
using bytes::put32;

// Writes the update date as three bytes: year minus 1900, month, day. A set today function is used
// first; a null pointer or an empty function falls back to os::today.
void dateBytes(unsigned char* p, const TodayFunction* today) {
    int y = 0, m = 0, d = 0;
    if (today && *today) {
        const Ymd t = fromDayNumber((*today)());
        y = t.year;
        m = t.month;
        d = t.day;
    } else {
        os::today(y, m, d);
    }
    p[0] = static_cast<unsigned char>(y - 1900);
    p[1] = static_cast<unsigned char>(m);
    p[2] = static_cast<unsigned char>(d);
}

// Allows up to ten ASCII letters, digits or underscores, not starting with a digit. Ten leaves a
// zero byte within the eleven name bytes that parseHeader reads.
bool validName(std::string_view n) {
    if (n.empty() || n.size() > 10 || (n[0] >= '0' && n[0] <= '9'))
        return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

} // namespace

// Builds the error record for a table or memo file failure, always tagged with the DBFNTX
// subsystem.
ErrorRecord fileErrorRecord(int gen, const std::string& file, const std::string& what, int os) {
    ErrorRecord r;
    r.genCode = gen;
    r.osCode = os;
    r.subsystem = "DBFNTX";
    r.description = what;
    r.fileName = file;
    return r;
}

// Never returns normally: the record goes to raiseError first so a handler sees it, then it is
// thrown as Error.
void fileError(int gen, const std::string& file, const std::string& what, int os) {
    const ErrorRecord r = fileErrorRecord(gen, file, what, os);
    raiseError(r);
    // A handler that lets the operation go on gets no partial result.
    throw Error(r);
}

// Right-aligns v in width characters with exactly decimals digits after the point, clamped to
// 0..15. Text wider than width, or a value that is not finite, becomes width asterisks. E.g.
// v=-3.14159, width 8, decimals 2: s=314.159, r=314, the digits give "-3.14", padded to "
// -3.14".
std::string formatNumeric(double v, int width, int decimals) {
    if (width <= 0)
        return {};
    static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    decimals = std::clamp(decimals, 0, 15);
    char buf[400];
    std::size_t len = 0;
    const char* text = buf;
    if (std::isfinite(v)) {
        const double p = kPow10[decimals];
        const double s = std::fabs(v) * p;
        // A small relative nudge so that 2.675 (stored as 2.67499...) rounds up.
        const double r = std::floor(s * (1 + 1e-15) + 0.5);
        // Below 9e15 the rounded value is an exact integer in a double and fits uint64, so its
        // digits can be built directly. Larger values go to snprintf.
        if (r < 9e15) {
            // Digits straight from the rounded integer, right to left.
            auto n = static_cast<std::uint64_t>(r);
            char* end = buf + sizeof buf;
            char* q = end;
            for (int i = 0; i < decimals; ++i) {
                *--q = static_cast<char>('0' + n % 10);
                n /= 10;
            }
            if (decimals > 0)
                *--q = '.';
            do {
                *--q = static_cast<char>('0' + n % 10);
                n /= 10;
            } while (n != 0);
            // A value that rounds to zero prints without a minus sign, e.g. -0.004 at two decimals
            // gives "0.00".
            if (v < 0 && r != 0)
                *--q = '-';
            text = q;
            len = static_cast<std::size_t>(end - q);
        } else {
            const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
            // snprintf returns the untruncated length, so it is capped to what buf holds.
            len = n > 0 ? std::min<std::size_t>(std::size_t(n), sizeof buf - 1) : 0;
        }
    }
    // len stays 0 for NaN and infinities, so they also become asterisks.
    if (len == 0 || len > static_cast<std::size_t>(width))
        return std::string(static_cast<std::size_t>(width), '*');
    std::string out(static_cast<std::size_t>(width) - len, ' ');
    out.append(text, len);
    return out;
}

// Trims blanks and zero bytes at both ends and one leading plus sign, since from_chars accepts
// neither. An empty field, text that does not parse, or a non-finite result reads as 0. Trailing
// characters after a valid number are ignored because only the error code is checked.
double parseNumeric(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\0'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0'))
        t.remove_suffix(1);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

// Returns an empty string when the definitions can build a table, otherwise a message for the
// first problem found. Names are compared after upper, so duplicates are found regardless of case.
// len starts at 1 for the byte before the fields, matching the record length that create computes.
std::string checkFieldDefs(const std::vector<FieldDef>& fields) {
    if (fields.empty())
        return "no fields";
    // Keeps the header length within its 16-bit field: 32 + 32*1024 + 1 = 32801.
    if (fields.size() > 1024)
        return "too many fields";
    std::uint32_t len = 1;
    std::vector<std::string> names;
    for (const auto& f : fields) {
        if (!validName(f.name))
            return "invalid field name '" + f.name + "'";
        const std::string n = upper(f.name);
        if (std::find(names.begin(), names.end(), n) != names.end())
            return "duplicate field name " + n;
        names.push_back(n);
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > 65534 || f.decimals != 0)
                return "invalid width of character field " + n;
            break;
        case 'N':
            // With decimals, the width must leave room for a digit and the point, e.g. width 5
            // allows up to 3 decimals.
            if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                return "invalid width or decimals of numeric field " + n;
            break;
        case 'D':
            if (f.width != 8 || f.decimals != 0)
                return "a date field is 8 wide: " + n;
            break;
        case 'L':
            if (f.width != 1 || f.decimals != 0)
                return "a logical field is 1 wide: " + n;
            break;
        case 'M':
            if (f.width != 10 || f.decimals != 0)
                return "a memo field is 10 wide: " + n;
            break;
        default:
            return "invalid field type of " + n;
        }
        len += static_cast<std::uint32_t>(f.width);
    }
    if (len > kMaxRecLen)
        return "record too long";
    return {};
}

// Flushes header changes only when a table handle is open, and swallows flush errors because a
// destructor must not throw. closeFile is then called for both handles, whatever state open left
// them in.
DbfFile::~DbfFile() {
    if (fd_ != os::kNoHandle) {
        try {
            flush();
        } catch (...) {
        }
    }
    unmap();
    os::closeFile(fd_);
    os::closeFile(dbt_);
}

// Also drops the viewRecords pointer, which points into the map.
void DbfFile::unmap() {
    os::unmapFile(map_, mapLen_);
    map_ = nullptr;
    mapLen_ = 0;
    viewed_ = nullptr;
}

// Maps the file's whole current length. A failed map leaves map_ null and mapLen_ 0, so readRecord
// uses the window path instead.
void DbfFile::remap() {
    unmap();
    if (!exclusive_)
        return; // another station may change the file under a map
    const std::uint64_t size = os::fileSize(fd_);
    map_ = os::mapFile(fd_, size);
    mapLen_ = map_ ? size : 0;
}

// Returns Missing when no file is found, Refused when the whole-file lock fails, and Damaged for
// header or memo problems. fileName_ is set even on Missing so the name can be reported. The lock
// is taken before parseHeader so the header is read under it. The memo name replaces the last four
// characters of the found name with .dbt.
DbfFile::OpenResult DbfFile::open(const std::string& base, bool exclusive, std::string& why) {
    fileName_ = os::findFile(base + ".dbf");
    if (fileName_.empty()) {
        fileName_ = base + ".dbf";
        why = "file not found";
        return OpenResult::Missing;
    }
    int err = 0;
    fd_ = os::openFile(fileName_, os::Access::ReadWrite, err);
    if (fd_ == os::kNoHandle) {
        why = os::errorText(err);
        return os::notFound(err) ? OpenResult::Missing : OpenResult::Damaged;
    }
    if (!os::lockWhole(fd_, exclusive)) {
        why = "file in use";
        return OpenResult::Refused;
    }
    exclusive_ = exclusive;
    if (!parseHeader(why))
        return OpenResult::Damaged;
    remap();
    if (hasMemo_) {
        const std::size_t dot = fileName_.size() - 4;
        memoName_ = os::findFile(fileName_.substr(0, dot) + ".dbt");
        if (memoName_.empty()) {
            why = "memo file not found";
            return OpenResult::Damaged;
        }
        dbt_ = os::openFile(memoName_, os::Access::ReadWrite, err);
        if (dbt_ == os::kNoHandle) {
            why = "memo file cannot be opened";
            return OpenResult::Damaged;
        }
    }
    return OpenResult::Ok;
}

// Reads the 32-byte header, then the descriptor block up to hdrLen_. The block holds one 32-byte
// descriptor per field and ends at a 0x0D byte or at the end of the block. fields_ and offsets_
// are filled in step, with offsets starting at 1. A name is at most 11 bytes, cut at a zero byte
// and at trailing blanks.
bool DbfFile::parseHeader(std::string& why) {
    unsigned char h[32];
    const std::uint64_t size = os::fileSize(fd_);
    if (os::readAt(fd_, h, 32, 0) != 32) {
        why = "file too short for a table header";
        return false;
    }
    version_ = h[0];
    if ((version_ & 0x07) != 3 && version_ != 0xF5 && version_ != 0x30) {
        why = "not a dBASE table (version byte)";
        return false;
    }
    hdrLen_ = get16(h + 8);
    recLen_ = get16(h + 10);
    if (hdrLen_ < 33 || recLen_ < 2) {
        why = "header or record length makes no sense";
        return false;
    }
    std::vector<unsigned char> desc(hdrLen_ - 32);
    if (os::readAt(fd_, desc.data(), desc.size(), 32) != static_cast<long long>(desc.size())) {
        why = "file shorter than its header";
        return false;
    }
    std::uint32_t off = 1;
    for (std::size_t p = 0; p + 32 <= desc.size() && desc[p] != 0x0D; p += 32) {
        const unsigned char* d = desc.data() + p;
        FieldDef f;
        std::size_t nl = 0;
        while (nl < 11 && d[nl] != 0)
            ++nl;
        f.name = upper(std::string(reinterpret_cast<const char*>(d), nl));
        while (!f.name.empty() && f.name.back() == ' ')
            f.name.pop_back();
        f.type = static_cast<char>(d[11]);
        if (f.type >= 'a' && f.type <= 'z')
            f.type = static_cast<char>(f.type - 'a' + 'A');
        f.width = d[16];
        f.decimals = d[17];
        // Type F is read as N, so the rest of the code deals with only five types.
        if (f.type == 'F')
            f.type = 'N';
        if (f.type == 'C') {
            // Long character fields keep the high byte of the width in the decimals.
            f.width += f.decimals * 256;
            f.decimals = 0;
        }
        if (f.name.empty() || f.width == 0) {
            why = "field descriptor makes no sense";
            return false;
        }
        if (f.type != 'C' && f.type != 'N' && f.type != 'D' && f.type != 'L' && f.type != 'M') {
            why = "unsupported field type in " + f.name;
            return false;
        }
        // Reading accepts numeric widths up to 32 and memo widths of 10 or 4, which is looser than
        // checkFieldDefs for new tables.
        if ((f.type == 'D' && f.width != 8) || (f.type == 'L' && f.width != 1) ||
            (f.type == 'N' && (f.width > 32 || f.decimals >= f.width)) ||
            (f.type == 'M' && f.width != 10 && f.width != 4)) {
            why = "field descriptor makes no sense: " + f.name;
            return false;
        }
        if (f.type == 'M')
            hasMemo_ = true;
        offsets_.push_back(off);
        off += static_cast<std::uint32_t>(f.width);
        fields_.push_back(std::move(f));
    }
    if (fields_.empty()) {
        why = "table has no fields";
        return false;
    }
    // The fields may fill less than recLen_, but never more.
    if (off > recLen_) {
        why = "fields longer than the record length";
        return false;
    }
    // Believe the header's count only as far as the file really holds records.
    const std::uint64_t room = size > hdrLen_ ? (size - hdrLen_) / recLen_ : 0;
    // E.g. a header count of 100 with room for only 98 whole records gives count_ 98.
    count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(get32(h + 4), room));
    return true;
}

// In shared use, rereads the header count so records appended by other stations become visible,
// clipped to the whole records the file holds. Exclusive use trusts count_, and a failed read
// keeps the old count.
std::uint32_t DbfFile::refreshCount() {
    if (exclusive_)
        return count_;
    unsigned char c[4];
    if (os::readAt(fd_, c, 4, 4) != 4)
        return count_;
    std::uint32_t n = get32(c);
    if (n != count_) {
        const std::uint64_t size = os::fileSize(fd_);
        const std::uint64_t room = size > hdrLen_ ? (size - hdrLen_) / recLen_ : 0;
        n = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, room));
        count_ = n;
    }
    return count_;
}

// Copies 1-based record recno into buf, which must hold recLen_ bytes. Shared tables always read
// the file, because a map or window could be stale. Exclusive tables try the map first, then the
// window.
bool DbfFile::readRecord(std::uint32_t recno, char* buf) {
    if (recno < 1 || recno > count_)
        return false;
    const std::uint64_t off = hdrLen_ + std::uint64_t(recno - 1) * recLen_;
    if (!exclusive_)
        return os::readAt(fd_, buf, recLen_, off) == recLen_;
    if (off + recLen_ <= mapLen_) {
        std::memcpy(buf, map_ + off, recLen_);
        return true;
    }
    if (winCount_ == 0 || recno < winFirst_ || recno >= winFirst_ + winCount_) {
        // Walks in record order read ahead; a jump reads just the record.
        const bool forward = recno == lastRead_ + 1;
        const bool backward = recno + 1 == lastRead_;
        const std::uint32_t per =
            forward || backward ? std::max<std::uint32_t>(1, kWindowBytes / recLen_) : 1;
        std::uint32_t first = recno;
        if (backward)
            first = recno >= per ? recno - per + 1 : 1;
        // n stops at the last record, and win_ only ever grows.
        const std::uint32_t n = std::min(per, count_ - first + 1);
        if (win_.size() < std::size_t(per) * recLen_)
            win_.resize(std::size_t(per) * recLen_);
        const long long got = os::readAt(fd_, win_.data(), std::size_t(n) * recLen_,
                                         hdrLen_ + std::uint64_t(first - 1) * recLen_);
        winFirst_ = first;
        // A short read shrinks the window to the whole records actually read; if recno is not
        // among them, the read fails.
        winCount_ = got > 0 ? static_cast<std::uint32_t>(got / recLen_) : 0;
        if (recno >= winFirst_ + winCount_)
            return false;
    }
    std::memcpy(buf, win_.data() + std::size_t(recno - winFirst_) * recLen_, recLen_);
    lastRead_ = recno;
    return true;
}

// Bulk read straight from the file, bypassing the map and window. Returns the number of whole
// records read, or 0 when first is out of range.
std::uint32_t DbfFile::readRecords(std::uint32_t first, std::uint32_t n, char* buf) {
    if (first < 1 || first > count_)
        return 0;
    n = std::min(n, count_ - first + 1);
    const long long got = os::readAt(fd_, buf, std::size_t(n) * recLen_,
                                     hdrLen_ + std::uint64_t(first - 1) * recLen_);
    return got > 0 ? static_cast<std::uint32_t>(got / recLen_) : 0;
}

// n is in and out: the number of records asked for, then the number delivered. When all of them
// lie inside the map, a pointer into it is returned and nothing is copied; otherwise buf is filled
// as in readRecords. A returned map pointer is only good until the next viewRecords call or unmap.
const char* DbfFile::viewRecords(std::uint32_t first, std::uint32_t& n, char* buf) {
    if (viewed_)
        os::releaseMapped(viewed_, viewedLen_);
    viewed_ = nullptr;
    if (first >= 1 && first <= count_) {
        const std::uint32_t have = std::min(n, count_ - first + 1);
        const std::uint64_t off = hdrLen_ + std::uint64_t(first - 1) * recLen_;
        if (off + std::uint64_t(have) * recLen_ <= mapLen_) {
            n = have;
            viewed_ = map_ + off;
            viewedLen_ = std::uint64_t(have) * recLen_;
            return viewed_;
        }
    }
    n = readRecords(first, n, buf);
    return buf;
}

// Writes recno's bytes at its offset and updates any window copy so later reads see the new data.
// modified_ makes flush rewrite the date. unsynced_ is set before a failure is raised, since part
// of the write may have landed.
void DbfFile::writeRecord(std::uint32_t recno, const char* buf) {
    const std::uint64_t off = hdrLen_ + std::uint64_t(recno - 1) * recLen_;
    bool ok = false;
    if (exclusive_ && recno == count_) {
        // The last record carries the end-of-file mark after it. Shared, the
        // count may be behind: another station's row may follow, and the
        // mark goes only with an append, under the append lock.
        out_.resize(recLen_ + 1);
        std::memcpy(out_.data(), buf, recLen_);
        out_[recLen_] = 0x1A;
        ok = os::writeAt(fd_, out_.data(), out_.size(), off);
    } else {
        ok = os::writeAt(fd_, buf, recLen_, off);
    }
    unsynced_ = true;
    if (!ok)
        fileError(EG_WRITE, fileName_, "write error", os::lastError());
    modified_ = true;
    if (winCount_ != 0 && recno >= winFirst_ && recno < winFirst_ + winCount_)
        std::memcpy(win_.data() + std::size_t(recno - winFirst_) * recLen_, buf, recLen_);
}

// Meant to be called under lockAppend. In shared use it reloads count_ from the header, clipped to
// whole records, so the next append goes after other stations' rows. A read failure is raised.
std::uint32_t DbfFile::countForAppend() {
    if (!exclusive_) {
        // Under the append lock the header holds the true count.
        unsigned char c[4];
        if (os::readAt(fd_, c, 4, 4) != 4)
            fileError(EG_READ, fileName_, "read error", os::lastError());
        const std::uint64_t size = os::fileSize(fd_);
        const std::uint64_t room = size > hdrLen_ ? (size - hdrLen_) / recLen_ : 0;
        count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(get32(c), room));
    }
    return count_;
}

// Writes the record and the end-of-file mark into the slot after count_, then counts the record.
// 0xFFFFFFFE is the largest count accepted.
std::uint32_t DbfFile::appendRecord(const char* buf) {
    if (count_ == 0xFFFFFFFEu)
        fileError(EG_WRITE, fileName_, "table full");
    const std::uint32_t recno = count_ + 1;
    std::vector<char> out(recLen_ + 1);
    std::memcpy(out.data(), buf, recLen_);
    out[recLen_] = 0x1A;
    const bool ok =
        os::writeAt(fd_, out.data(), out.size(), hdrLen_ + std::uint64_t(count_) * recLen_);
    // The error code is read right after the write, before later calls can replace it.
    const int err = os::lastError();
    count_ = recno;
    unsynced_ = true;
    try {
        if (!ok)
            fileError(EG_WRITE, fileName_, "write error", err);
        // Exclusive use only marks the header for a later flush. Shared use writes the count now,
        // under the append lock, so other stations see the row. Any failure here undoes the append
        // and rethrows.
        if (exclusive_)
            headerDirty_ = true;
        else
            writeHeader();
    } catch (...) {
        undoAppend(recno); // what was written of the row goes again
        throw;
    }
    // The new record extends the window only when it directly follows the window and win_ has room
    // for it.
    if (winCount_ != 0 && recno == winFirst_ + winCount_ &&
        std::size_t(winCount_ + 1) * recLen_ <= win_.size()) {
        std::memcpy(win_.data() + std::size_t(winCount_) * recLen_, buf, recLen_);
        ++winCount_;
    }
    return recno;
}

// Only the latest append (recno equal to count_) can be undone. Drops the map and window, writes
// the smaller count, and cuts the file to one end-of-file mark after the last kept record.
void DbfFile::undoAppend(std::uint32_t recno) {
    if (recno == 0 || recno != count_)
        return;
    count_ = recno - 1;
    const std::uint64_t end = hdrLen_ + std::uint64_t(count_) * recLen_;
    const char eof = 0x1A;
    unmap();
    winCount_ = 0;
    try {
        writeHeader();
    } catch (const Error&) {
        // Already reported; the row stays counted but blank.
    }
    if (os::writeAt(fd_, &eof, 1, end))
        os::truncateFile(fd_, end + 1);
    remap();
}

// Counts a new record and defers the header write; no record bytes are written here.
std::uint32_t DbfFile::reserveAppend() {
    if (count_ == 0xFFFFFFFEu)
        fileError(EG_WRITE, fileName_, "table full");
    headerDirty_ = true;
    return ++count_;
}

// Rewrites only the first 8 header bytes: version, today's date and the record count. Both
// headerDirty_ and modified_ are cleared, since the date is included.
void DbfFile::writeHeader() {
    unsigned char h[8];
    h[0] = version_;
    dateBytes(h + 1, today_);
    put32(h + 4, count_);
    unsynced_ = true;
    if (!os::writeAt(fd_, h, 8, 0))
        fileError(EG_WRITE, fileName_, "write error", os::lastError());
    headerDirty_ = false;
    modified_ = false;
}

// Writes the whole count if it is pending, otherwise only the date if records changed, and nothing
// when neither holds.
void DbfFile::flush() {
    if (headerDirty_) {
        writeHeader();
    } else if (modified_) {
        // Only the date: in shared use the count belongs to the append lock.
        unsigned char d[3];
        dateBytes(d, today_);
        unsynced_ = true;
        if (!os::writeAt(fd_, d, 3, 1))
            fileError(EG_WRITE, fileName_, "write error", os::lastError());
    }
    modified_ = false;
}

// Flushes the header state, then forces each file to disk only if something was written to it
// since the last sync. Each flag is cleared only after its sync succeeds.
void DbfFile::sync() {
    flush();
    if (unsynced_ && !os::syncFile(fd_))
        fileError(EG_WRITE, fileName_, "flush error", os::lastError());
    unsynced_ = false;
    if (memoUnsynced_ && !os::syncFile(dbt_))
        fileError(EG_WRITE, memoName_, "flush error", os::lastError());
    memoUnsynced_ = false;
}

// Keeps the first n records: writes the end-of-file mark right after them, cuts the file one byte
// beyond it, then remaps and rewrites the header. The window is cleared because it may hold
// dropped records.
void DbfFile::truncate(std::uint32_t n) {
    count_ = n;
    const std::uint64_t end = hdrLen_ + std::uint64_t(n) * recLen_;
    const char eof = 0x1A;
    unmap(); // the map must not reach past the new end
    unsynced_ = true;
    if (!os::writeAt(fd_, &eof, 1, end) || !os::truncateFile(fd_, end + 1))
        fileError(EG_WRITE, fileName_, "write error", os::lastError());
    remap();
    winCount_ = 0;
    writeHeader();
}

// Append, record and file locks are ranges starting at kLockBase: one byte at kLockBase for
// appends, one at kLockBase + recno per record, and kFileLockLen bytes from kLockBase + 1 for the
// file. An exclusive open already holds the whole file, so each lock succeeds at once.
bool DbfFile::lockAppend() {
    return exclusive_ || os::lockRange(fd_, kLockBase, 1, true, false);
}
void DbfFile::unlockAppend() {
    if (!exclusive_)
        os::unlockRange(fd_, kLockBase, 1);
}
bool DbfFile::lockRecord(std::uint32_t recno) {
    return exclusive_ || os::lockRange(fd_, kLockBase + recno, 1, true, false);
}
void DbfFile::unlockRecord(std::uint32_t recno) {
    if (!exclusive_)
        os::unlockRange(fd_, kLockBase + recno, 1);
}
bool DbfFile::lockFile() {
    return exclusive_ || os::lockRange(fd_, kLockBase + 1, kFileLockLen, true, false);
}
void DbfFile::unlockFile() {
    if (!exclusive_)
        os::unlockRange(fd_, kLockBase + 1, kFileLockLen);
}

// Turns one field's raw bytes in rec into a Value of the field's type; character fields keep their
// trailing blanks. A logical is true for T, t, Y or y and false for anything else, blank included.
// A memo fetches its text from the memo file, hence the const_cast.
Value DbfFile::decode(int field, const char* rec) const {
    const FieldDef& f = fields_[static_cast<std::size_t>(field)];
    const char* p = rec + fieldOffset(field);
    const auto w = static_cast<std::size_t>(f.width);
    switch (f.type) {
    case 'N':
        return Value::number(parseNumeric(std::string_view(p, w)), f.width, f.decimals);
    case 'D':
        return Value::date(stod(std::string_view(p, 8)));
    case 'L':
        return Value::logical(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
    case 'M':
        return Value::memo(const_cast<DbfFile*>(this)->readMemo(std::string_view(p, w)));
    default:
        return Value::text(std::string(p, w));
    }
}

// Writes v into one field's bytes in rec, and NIL blanks the field for any type. A type mismatch
// goes to raiseError with subCode 1020; if the handler returns, the field is left unchanged.
void DbfFile::encode(int field, const Value& v, char* rec) {
    const FieldDef& f = fields_[static_cast<std::size_t>(field)];
    char* p = rec + fieldOffset(field);
    const auto w = static_cast<std::size_t>(f.width);
    auto typeError = [&] {
        ErrorRecord r;
        r.genCode = EG_DATATYPE;
        r.subsystem = "DBFNTX";
        r.subCode = 1020;
        r.description = "data type error";
        r.fileName = fileName_;
        r.operation = f.name;
        r.args.push_back(v);
        raiseError(r);
    };
    if (v.isNil()) {
        std::memset(p, ' ', w);
        return;
    }
    switch (f.type) {
    case 'C':
        if (!v.isText())
            return typeError();
        std::memset(p, ' ', w);
        // Longer text is cut to the field width, and shorter text is padded with blanks.
        std::memcpy(p, v.str().data(), std::min(w, v.str().size()));
        return;
    case 'N':
        if (!v.isNumber())
            return typeError();
        // formatNumeric always returns exactly width characters, digits or asterisks.
        std::memcpy(p, formatNumeric(v.num(), f.width, f.decimals).data(), w);
        return;
    case 'D':
        if (!v.isDate())
            return typeError();
        std::memcpy(p, dtos(v.day()).data(), 8);
        return;
    case 'L':
        if (!v.isLogical())
            return typeError();
        *p = v.boolean() ? 'T' : 'F';
        return;
    case 'M': {
        if (!v.isText())
            return typeError();
        // The old block number must be read from the field before the memset blanks it, so
        // writeMemo can reuse those blocks. The new number is right-aligned, and empty text leaves
        // the field blank.
        const std::uint32_t block = writeMemo(std::string_view(p, w), v.str());
        std::memset(p, ' ', w);
        if (block != 0) {
            const std::string n = std::to_string(block);
            if (n.size() <= w)
                std::memcpy(p + w - n.size(), n.data(), n.size());
        }
        return;
    }
    default:
        return typeError();
    }
}

namespace {
// Parses a memo block number, allowing blanks and zero bytes anywhere. Any other character, a
// value above 32 bits, or no digits at all gives 0, which means no memo.
std::uint32_t blockNumber(std::string_view t) {
    std::uint64_t n = 0;
    bool any = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            any = true;
            if (n > 0xFFFFFFFFull)
                return 0;
        } else if (c != ' ' && c != '\0') {
            return 0;
        }
    }
    return any ? static_cast<std::uint32_t>(n) : 0;
}
} // namespace

// Block 0 or a missing memo file gives empty text. Two layouts are read: a block starting with the
// mark and a length, or text running to the first 0x1A byte or the end of the file. The second is
// read in 512-byte pieces until about kMemoCap bytes are collected.
std::string DbfFile::readMemo(std::string_view blockText) {
    const std::uint32_t block = blockNumber(blockText);
    if (block == 0 || dbt_ == os::kNoHandle)
        return {};
    const std::uint64_t start = std::uint64_t(block) * memoBlock_;
    const std::uint64_t size = os::fileSize(dbt_);
    if (start >= size)
        return {};
    unsigned char head[8];
    if (os::readAt(dbt_, head, 8, start) == 8 && head[0] == 0xFF && head[1] == 0xFF &&
        head[2] == 0x08 && head[3] == 0x00) {
        // dBASE IV block: the length (header included) follows the mark.
        std::uint32_t len = get32(head + 4);
        // E.g. a stored length of 108 leaves 100 bytes of text. That length is then clipped to the
        // bytes left in the file and to kMemoCap.
        len = len >= 8 ? len - 8 : 0;
        len =
            static_cast<std::uint32_t>(std::min<std::uint64_t>({len, size - start - 8, kMemoCap}));
        std::string s(len, '\0');
        const long long got = os::readAt(dbt_, s.data(), len, start + 8);
        s.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return s;
    }
    std::string s;
    char buf[512];
    std::uint64_t off = start;
    while (s.size() < kMemoCap) {
        const long long got = os::readAt(dbt_, buf, sizeof buf, off);
        if (got <= 0)
            break;
        const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, std::size_t(got)));
        if (end) {
            s.append(buf, std::size_t(end - buf));
            break;
        }
        s.append(buf, std::size_t(got));
        off += std::uint64_t(got);
    }
    return s;
}

// Empty text writes nothing and returns 0. Other text is stored with two 0x1A bytes after it and
// padded with zeros to whole blocks. With memoBlock_ 512, 600 characters need (600+2+511)/512 = 2
// blocks.
std::uint32_t DbfFile::writeMemo(std::string_view oldBlockText, std::string_view text) {
    if (text.empty())
        return 0;
    if (dbt_ == os::kNoHandle)
        fileError(EG_WRITE, fileName_, "memo file not open");
    const std::uint32_t blocks =
        static_cast<std::uint32_t>((text.size() + 2 + memoBlock_ - 1) / memoBlock_);
    std::string out(std::size_t(blocks) * memoBlock_, '\0');
    std::memcpy(out.data(), text.data(), text.size());
    out[text.size()] = 0x1A;
    out[text.size() + 1] = 0x1A;
    // Reuse the old blocks when the new text fits in them.
    const std::uint32_t old = blockNumber(oldBlockText);
    if (old != 0) {
        // The old block count comes from reading the old text back.
        const std::string prev = readMemo(oldBlockText);
        const std::size_t oldBlocks = (prev.size() + 2 + memoBlock_ - 1) / memoBlock_;
        if (blocks <= oldBlocks) {
            // Only the text and its two end marks are written, so the rest of the old blocks keeps
            // its bytes.
            memoUnsynced_ = true;
            if (!os::writeAt(dbt_, out.data(), text.size() + 2, std::uint64_t(old) * memoBlock_))
                fileError(EG_WRITE, memoName_, "write error", os::lastError());
            return old;
        }
    }
    // New blocks start at the next-free block number kept in the first four bytes of the memo
    // file. In shared use this is done under a lock, so two stations cannot claim the same blocks.
    if (!exclusive_ && !os::lockRange(dbt_, kLockBase, 1, true, true))
        fileError(EG_WRITE, memoName_, "memo lock failed", os::lastError());
    unsigned char h[4] = {0, 0, 0, 0};
    os::readAt(dbt_, h, 4, 0);
    std::uint32_t next = get32(h);
    const std::uint64_t size = os::fileSize(dbt_);
    // E.g. a 1000-byte memo file with 512-byte blocks gives atEnd 2, so a stored next-free number
    // of 1 becomes 2.
    const std::uint32_t atEnd = static_cast<std::uint32_t>((size + memoBlock_ - 1) / memoBlock_);
    if (next == 0 || next < atEnd)
        next = std::max<std::uint32_t>(atEnd, 1); // never write over what is there
    memoUnsynced_ = true;
    bool ok = os::writeAt(dbt_, out.data(), out.size(), std::uint64_t(next) * memoBlock_);
    put32(h, next + blocks);
    // The next-free number moves past the new blocks; the header write is skipped if the data
    // write failed.
    ok = ok && os::writeAt(dbt_, h, 4, 0);
    // The lock is released before any error is raised, so a failure does not leave it held.
    if (!exclusive_)
        os::unlockRange(dbt_, kLockBase, 1);
    if (!ok)
        fileError(EG_WRITE, memoName_, "write error", os::lastError());
    return next;
}

// Checks the definitions, builds the header image in memory, then writes the table and, when any
// memo field exists, a 512-byte memo header. The image holds 32 fixed bytes, one 32-byte
// descriptor per field and the 0x0D terminator, plus the end-of-file mark of an empty table one
// byte past hdrLen. E.g. three fields give hdrLen 32+96+1 = 129 and a 130-byte file.
bool DbfFile::create(const std::string& base, const std::vector<FieldDef>& fields, std::string& why,
                     const TodayFunction& today) {
    why = checkFieldDefs(fields);
    if (!why.empty())
        return false;
    bool memo = false;
    std::uint32_t recLen = 1;
    for (const auto& f : fields) {
        memo = memo || f.type == 'M';
        recLen += static_cast<std::uint32_t>(f.width);
    }
    const std::uint32_t hdrLen = 32 + 32 * static_cast<std::uint32_t>(fields.size()) + 1;
    std::vector<unsigned char> h(hdrLen + 1, 0);
    h[0] = memo ? 0x83 : 0x03;
    dateBytes(h.data() + 1, &today);
    put16(h.data() + 8, hdrLen);
    put16(h.data() + 10, recLen);
    std::size_t p = 32;
    for (const auto& f : fields) {
        const std::string n = upper(f.name);
        std::memcpy(h.data() + p, n.data(), n.size());
        h[p + 11] = static_cast<unsigned char>(f.type);
        h[p + 16] = static_cast<unsigned char>(f.width & 0xFF);
        // Character widths above 255 keep their high byte in the decimals byte, the form that
        // parseHeader reads back.
        h[p + 17] = static_cast<unsigned char>(f.type == 'C' ? (f.width >> 8) : f.decimals);
        p += 32;
    }
    h[hdrLen - 1] = 0x0D;
    h[hdrLen] = 0x1A;

    // Reuses an existing file under its found name and locks it exclusively before truncating it;
    // a file that cannot be opened is created instead.
    auto writeFile = [&](const std::string& name, const void* data, std::size_t n) {
        const std::string existing = os::findFile(name);
        const std::string target = existing.empty() ? name : existing;
        int err = 0;
        os::Handle fd = os::openFile(target, os::Access::ReadWrite, err);
        if (fd != os::kNoHandle) {
            // Never overwrite a table that another open still uses.
            if (!os::lockWhole(fd, true)) {
                os::closeFile(fd);
                why = "file in use: " + target;
                return false;
            }
        } else {
            fd = os::createFile(target, err);
            if (fd == os::kNoHandle) {
                why = std::string("cannot create ") + target + ": " + os::errorText(err);
                return false;
            }
        }
        // Truncates to zero, then writes the whole image at once; the handle is closed in either
        // case.
        const bool ok = os::truncateFile(fd, 0) && os::writeAt(fd, data, n, 0);
        os::closeFile(fd);
        if (!ok)
            why = "write error: " + target;
        return ok;
    };
    if (!writeFile(base + ".dbf", h.data(), h.size()))
        return false;
    if (memo) {
        std::vector<unsigned char> m(512, 0);
        // The next free block is 1, the block after the 512-byte memo header.
        put32(m.data(), 1);
        m[16] = 0x03;
        if (!writeFile(base + ".dbt", m.data(), m.size()))
            return false;
    }
    return true;
}

} // namespace xbase
