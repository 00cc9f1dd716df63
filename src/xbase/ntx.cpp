#include "ntx.h"
#include "bytes.h"

#include "dates.h"
#include "dbf.h"
#include "error.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace xbase {

namespace {

constexpr std::uint32_t kPage = 1024;
constexpr int kMaxDepth = 48;
constexpr std::size_t kCacheCap = 200000; // pages
constexpr std::size_t kMaxKey = 256;

using bytes::get16;
using bytes::get32;
using bytes::put16;
using bytes::put32;

// The first of n sorted entries not below the probe: keys compared over the
// probe's length, then, when the probe is a whole key with a record number,
// record numbers.
template <class KeyAt, class RecAt>
int firstNotBelow(int n, const KeyAt& keyAt, const RecAt& recAt, const char* probe, std::size_t len,
                  std::size_t keyLen, std::uint32_t recno) {
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        int c = std::memcmp(keyAt(mid), probe, len);
        if (c == 0 && recno != 0 && len == keyLen)
            c = recAt(mid) < recno ? -1 : 0;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int maxItemsFor(std::size_t keyLen) {
    int m = static_cast<int>((kPage - 2) / (keyLen + 10)) - 1;
    if (m % 2)
        --m;
    return m;
}

} // namespace

std::string ntxNumericKey(double v, int width, int decimals) {
    std::string s = formatNumeric(v, width, decimals);
    const bool neg = s.find('-') != std::string::npos;
    for (char& c : s)
        if (c == ' ' || c == '-')
            c = '0';
    if (neg) {
        // Negative numbers sort below positive ones, larger magnitudes first.
        for (char& c : s)
            if (c >= '0' && c <= '9')
                c = static_cast<char>(',' - (c - '0'));
    }
    return s;
}

std::string ntxKey(const Value& v, std::size_t len, int decimals) {
    std::string s;
    switch (v.type()) {
    case Type::Numeric:
        s = ntxNumericKey(v.num(), static_cast<int>(len), decimals);
        break;
    case Type::Date:
        s = dtos(v.day());
        break;
    case Type::Logical:
        s = v.boolean() ? "T" : "F";
        break;
    case Type::Nil:
        break;
    default:
        s = v.str();
    }
    s.resize(len, ' ');
    return s;
}

// A decoded page. Its arrays live right after it in the page arena, sized for
// one entry more than a page holds (an insert comes before its split).
struct NtxIndex::Page {
    std::uint32_t off = 0;
    int n = 0;
    int diskN = 0; // entries the file's copy holds
    bool dirty = false;
    std::uint32_t* child = nullptr; // n + 1
    std::uint32_t* rec = nullptr;   // n
    char* keys = nullptr;           // n * keyLen
    bool leaf() const { return child[0] == 0; }
    const char* key(int i, std::size_t kl) const { return keys + std::size_t(i) * kl; }
    char* key(int i, std::size_t kl) { return keys + std::size_t(i) * kl; }

    void set(int i, const char* k, std::uint32_t r, std::size_t kl) {
        std::memcpy(key(i, kl), k, kl);
        rec[i] = r;
    }
    // Entry i with the child to its right.
    void insertAt(int i, const char* k, std::uint32_t r, std::uint32_t rightChild, std::size_t kl) {
        std::memmove(key(i + 1, kl), key(i, kl), std::size_t(n - i) * kl);
        std::memmove(rec + i + 1, rec + i, std::size_t(n - i) * sizeof *rec);
        std::memmove(child + i + 2, child + i + 1, std::size_t(n - i) * sizeof *child);
        set(i, k, r, kl);
        child[i + 1] = rightChild;
        ++n;
    }
    // A first entry with the child to its left.
    void insertFront(const char* k, std::uint32_t r, std::uint32_t leftChild, std::size_t kl) {
        insertAt(0, k, r, child[0], kl);
        child[0] = leftChild;
    }
    // Entry i and child childIdx (i or i + 1).
    void eraseAt(int i, int childIdx, std::size_t kl) {
        std::memmove(key(i, kl), key(i + 1, kl), std::size_t(n - i - 1) * kl);
        std::memmove(rec + i, rec + i + 1, std::size_t(n - i - 1) * sizeof *rec);
        std::memmove(child + childIdx, child + childIdx + 1,
                     std::size_t(n - childIdx) * sizeof *child);
        --n;
    }
    // Entries from..n-1 of another page and the children around them.
    void takeFrom(const Page& p, int from, std::size_t kl) {
        n = p.n - from;
        std::memcpy(keys, p.key(from, kl), std::size_t(n) * kl);
        std::memcpy(rec, p.rec + from, std::size_t(n) * sizeof *rec);
        std::memcpy(child, p.child + from, std::size_t(n + 1) * sizeof *child);
    }
};

// Decoded pages are many and small; they are carved out of large blocks and
// all let go at once when the cache is dropped.
class NtxIndex::PageArena {
public:
    Page* make(std::size_t entries, std::size_t kl) {
        const std::size_t need = round(sizeof(Page)) + round((entries + 1) * 4) +
                                 round(entries * 4) + round(entries * kl);
        if (used_ + need > size_) {
            size_ = std::max(kBlock, need);
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size_));
            used_ = 0;
        }
        std::byte* at = blocks_.back().get() + used_;
        used_ += need;
        Page* p = new (at) Page;
        at += round(sizeof(Page));
        p->child = reinterpret_cast<std::uint32_t*>(at);
        at += round((entries + 1) * 4);
        p->rec = reinterpret_cast<std::uint32_t*>(at);
        at += round(entries * 4);
        p->keys = reinterpret_cast<char*>(at);
        return p;
    }
    void clear() {
        blocks_.clear();
        used_ = size_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 256 * 1024;
    static std::size_t round(std::size_t n) { return (n + 7) & ~std::size_t(7); }
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t used_ = 0;
    std::size_t size_ = 0;
};

// Holds the shared index lock for the length of one read in shared mode.
class NtxIndex::ReadGuard {
public:
    explicit ReadGuard(NtxIndex& x) : x_(x) {}
    ~ReadGuard() {
        if (x_.readLocked_) {
            x_.unlockIndex();
            x_.readLocked_ = false;
        }
    }

private:
    NtxIndex& x_;
};

// Takes the exclusive index lock and catches up with other stations; writes
// the pages and the header, with the advanced change counter, on commit.
// Readers of other stations need no earlier sign: a page they do not hold
// is read under the shared lock, after the header has been checked again.
// An update that fails leaves the file as it was (see commit).
class NtxIndex::WriteGuard {
public:
    explicit WriteGuard(NtxIndex& x) : x_(x) {
        if (!x_.exclusive_) {
            x_.lockIndex(true);
            x_.writeLocked_ = true;
            try {
                unsigned char h[24];
                if (os::readAt(x_.fd_, h, sizeof h, 0) != sizeof h)
                    throw NtxDamaged("index header unreadable");
                if (get16(h + 2) != x_.counter_ || get32(h + 4) != x_.root_)
                    x_.dropCache();
                x_.counter_ = get16(h + 2);
                x_.root_ = get32(h + 4);
                x_.nextFree_ = get32(h + 8);
                x_.fileSize_ = os::fileSize(x_.fd_);
            } catch (...) {
                release();
                throw;
            }
        }
        ++x_.counter_;
        root_ = x_.root_;
        size_ = x_.fileSize_;
        ++x_.gen_;
    }
    ~WriteGuard() {
        if (!done_) {
            // Pages changed in memory but not all written: forget them, and
            // the pages added at the end, which nothing points to.
            x_.dropCache();
            if (!headerWritten_)
                x_.root_ = root_;
            if (os::fileSize(x_.fd_) > size_)
                os::truncateFile(x_.fd_, size_);
            x_.fileSize_ = size_;
        }
        release();
    }
    // New pages first, in runs of one write each: until the pages that point
    // to them are rewritten, a failure (a full disk, a size limit) leaves the
    // tree as it was. Then the pages that gained entries, the header (a new
    // root), and last the pages that lost some, so that a crash between two
    // writes leaves an entry twice (a walk finds that out) but loses none.
    void commit() {
        auto& d = x_.dirty_;
        const auto grown =
            std::partition(d.begin(), d.end(), [&](const Page* p) { return p->off >= size_; });
        std::sort(d.begin(), grown, [](const Page* a, const Page* b) { return a->off < b->off; });
        std::stable_sort(grown, d.end(), [](const Page* a, const Page* b) {
            return a->n - a->diskN > b->n - b->diskN;
        });
        const auto lost =
            std::partition_point(grown, d.end(), [](const Page* p) { return p->n >= p->diskN; });
        x_.writePages(d.begin(), grown);
        for (auto it = grown; it != lost; ++it)
            x_.writePages(it, it + 1);
        x_.writeHeader();
        headerWritten_ = true;
        for (auto it = lost; it != d.end(); ++it)
            x_.writePages(it, it + 1);
        d.clear();
        done_ = true;
    }

private:
    void release() {
        if (x_.writeLocked_) {
            x_.unlockIndex();
            x_.writeLocked_ = false;
        }
    }
    NtxIndex& x_;
    bool done_ = false;
    bool headerWritten_ = false;
    std::uint32_t root_ = 0;
    std::uint64_t size_ = 0;
};

NtxIndex::NtxIndex() : arena_(std::make_unique<PageArena>()) {}

NtxIndex::~NtxIndex() {
    os::unmapFile(map_, mapLen_);
    os::closeFile(fd_);
}

NtxIndex::OpenResult NtxIndex::open(const std::string& base, bool exclusive, std::string& why) {
    fileName_ = os::findFile(base + ".ntx");
    if (fileName_.empty()) {
        fileName_ = base + ".ntx";
        why = "index file not found";
        return OpenResult::Missing;
    }
    int err = 0;
    fd_ = os::openFile(fileName_, os::Access::ReadWrite, err);
    if (fd_ == os::kNoHandle) {
        why = os::errorText(err);
        return OpenResult::Missing;
    }
    if (!os::lockWhole(fd_, exclusive)) {
        why = "index in use";
        return OpenResult::Refused;
    }
    exclusive_ = exclusive;
    if (!exclusive_)
        lockIndex(false);
    const bool ok = readHeader(why);
    if (!exclusive_)
        unlockIndex();
    return ok ? OpenResult::Ok : OpenResult::Damaged;
}

bool NtxIndex::readHeader(std::string& why) {
    unsigned char h[kPage];
    fileSize_ = os::fileSize(fd_);
    if (os::readAt(fd_, h, kPage, 0) != kPage) {
        why = "index shorter than its header";
        return false;
    }
    parseHeader(h);
    const std::uint16_t itemSize = get16(h + 12);
    if (signature_ != 6 && signature_ != 3 && (signature_ & 0xFF) != 6) {
        why = "not an .ntx index (signature)";
        return false;
    }
    if (keyLen_ == 0 || keyLen_ > kMaxKey || itemSize != keyLen_ + 8) {
        why = "index key size makes no sense";
        return false;
    }
    const int fit = static_cast<int>((kPage - 2) / (keyLen_ + 10)) - 1;
    if (maxItem_ < 2 || 2 + 2 * (maxItem_ + 1) > static_cast<int>(kPage)) {
        why = "index page capacity makes no sense";
        return false;
    }
    // Pages written here keep the header's offset table; the items after it
    // must fit in the page too.
    const int base = 2 + 2 * (maxItem_ + 1);
    const int room = (static_cast<int>(kPage) - base) / static_cast<int>(keyLen_ + 8) - 1;
    cap_ = std::min({maxItem_, fit, room});
    if (cap_ < 2) {
        why = "index key too long";
        return false;
    }
    if (root_ < kPage || root_ % kPage != 0 || root_ + kPage > fileSize_) {
        why = "index root page outside the file";
        return false;
    }
    if (keyDec_ < 0 || keyDec_ > 30) {
        why = "index decimals make no sense";
        return false;
    }
    return true;
}

void NtxIndex::parseHeader(const unsigned char* h) {
    signature_ = get16(h);
    counter_ = get16(h + 2);
    root_ = get32(h + 4);
    nextFree_ = get32(h + 8);
    keyLen_ = get16(h + 14);
    keyDec_ = get16(h + 16);
    maxItem_ = get16(h + 18);
    const char* e = reinterpret_cast<const char*>(h + 22);
    expr_.assign(e, strnlen(e, 256));
    while (!expr_.empty() && expr_.back() == ' ')
        expr_.pop_back();
    unique_ = h[278] != 0;
}

void NtxIndex::sync() {
    if (unsynced_ && !os::syncFile(fd_))
        fileError(EG_WRITE, fileName_, "flush error", os::lastError());
    unsynced_ = false;
}

void NtxIndex::writeHeader() {
    unsigned char h[22]; // the expression starts at byte 22
    put16(h, signature_);
    put16(h + 2, counter_);
    put32(h + 4, root_);
    put32(h + 8, nextFree_);
    put16(h + 12, static_cast<std::uint32_t>(keyLen_ + 8));
    put16(h + 14, static_cast<std::uint32_t>(keyLen_));
    put16(h + 16, static_cast<std::uint32_t>(keyDec_));
    put16(h + 18, static_cast<std::uint32_t>(maxItem_));
    put16(h + 20, static_cast<std::uint32_t>(maxItem_ / 2));
    unsynced_ = true;
    if (!os::writeAt(fd_, h, sizeof h, 0))
        fileError(EG_WRITE, fileName_, "write error", os::lastError());
}

void NtxIndex::lockIndex(bool exclusive) {
    if (!os::lockRange(fd_, kLockBase, 1, exclusive, true))
        fileError(exclusive ? EG_WRITE : EG_READ, fileName_, "index lock error", os::lastError());
}

void NtxIndex::unlockIndex() {
    os::unlockRange(fd_, kLockBase, 1);
}

void NtxIndex::dropCache() {
    cache_.clear();
    arena_->clear();
    // The file may be cut or rewritten next: no map may reach past its end.
    os::unmapFile(map_, mapLen_);
    map_ = nullptr;
    mapLen_ = 0;
    cached_ = 0;
    dirty_.clear();
    ++gen_;
}

// Shared opens: a cheap look at the header tells whether another station
// changed the index; then cached pages can be used without locking.
void NtxIndex::checkHeader() {
    unsigned char h[8];
    if (os::readAt(fd_, h, 8, 0) != 8)
        throw NtxDamaged("index header unreadable");
    if (get16(h + 2) != counter_ || get32(h + 4) != root_) {
        dropCache();
        counter_ = get16(h + 2);
        root_ = get32(h + 4);
        fileSize_ = os::fileSize(fd_);
    }
}

// Exclusive opens: nobody else writes, so pages are read through a map of
// the file. The bytes are good until the next call (or a dropped cache).
const unsigned char* NtxIndex::filePage(std::uint32_t off) {
    if (std::uint64_t(off) + kPage > mapLen_) {
        os::unmapFile(map_, mapLen_);
        mapLen_ = os::fileSize(fd_);
        map_ = os::mapFile(fd_, mapLen_);
        if (!map_)
            mapLen_ = 0;
    }
    if (std::uint64_t(off) + kPage <= mapLen_)
        return reinterpret_cast<const unsigned char*>(map_) + off;
    if (os::readAt(fd_, spare_, kPage, off) != kPage)
        throw NtxDamaged("index page unreadable");
    return spare_;
}

NtxIndex::Page* NtxIndex::load(std::uint32_t off) {
    const std::size_t slot = off / kPage;
    if (slot < cache_.size() && cache_[slot])
        return cache_[slot];
    if (!exclusive_ && !writeLocked_ && !readLocked_) {
        lockIndex(false);
        readLocked_ = true;
        unsigned char h[8];
        if (os::readAt(fd_, h, 8, 0) != 8)
            throw NtxDamaged("index header unreadable");
        if (get16(h + 2) != counter_ || get32(h + 4) != root_)
            throw Restart{};
        fileSize_ = os::fileSize(fd_);
    }
    checkPageOffset(off);
    unsigned char own[kPage];
    const unsigned char* b = own;
    if (exclusive_)
        b = filePage(off);
    else if (os::readAt(fd_, own, kPage, off) != kPage)
        throw NtxDamaged("index page unreadable");
    Page* p = makePage(off);
    p->n = p->diskN = itemCount(b);
    for (int i = 0; i <= p->n; ++i) {
        const unsigned char* it = item(b, p->n, i);
        p->child[std::size_t(i)] = checkChild(get32(it), off);
        if (i < p->n) {
            p->rec[std::size_t(i)] = get32(it + 4);
            std::memcpy(p->key(i, keyLen_), it + 8, keyLen_);
        }
    }
    const bool leaf = p->child[0] == 0;
    for (int i = 0; i <= p->n; ++i)
        if ((p->child[i] == 0) != leaf)
            throw NtxDamaged("index page mixes leaf and branch entries");
    keep(p);
    return p;
}

// Checks on the bytes of a page as read from the file.
void NtxIndex::checkPageOffset(std::uint32_t off) const {
    if (off < kPage || off % kPage != 0 || std::uint64_t(off) + kPage > fileSize_)
        throw NtxDamaged("index page pointer outside the file");
}

int NtxIndex::itemCount(const unsigned char* page) const {
    const int n = get16(page);
    if (n > maxItem_ || n > static_cast<int>((kPage - 2) / 2 - 1))
        throw NtxDamaged("index page holds too many keys");
    return n;
}

// Item i of a page of n entries (item n holds only the last child).
const unsigned char* NtxIndex::item(const unsigned char* page, int n, int i) const {
    const std::uint32_t io = get16(page + 2 + 2 * i);
    const std::size_t need = i < n ? keyLen_ + 8 : 4;
    if (io < 2 + 2 * std::uint32_t(n + 1) || io + need > kPage)
        throw NtxDamaged("index item offset outside its page");
    return page + io;
}

std::uint32_t NtxIndex::checkChild(std::uint32_t c, std::uint32_t parent) const {
    if (c != 0 && (c % kPage != 0 || std::uint64_t(c) + kPage > fileSize_ || c == parent))
        throw NtxDamaged("index page pointer makes no sense");
    return c;
}

int NtxIndex::firstNotBelow(const Page* p, const char* probe, std::size_t len,
                            std::uint32_t recno) const {
    return xbase::firstNotBelow(
        p->n, [&](int i) { return p->key(i, keyLen_); }, [&](int i) { return p->rec[i]; }, probe,
        len, keyLen_, recno);
}

// A blank page for off; the caller puts it in the cache.
NtxIndex::Page* NtxIndex::makePage(std::uint32_t off) {
    Page* p = arena_->make(std::size_t(std::max(maxItem_, cap_)) + 1, keyLen_);
    p->off = off;
    p->child[0] = 0;
    return p;
}

void NtxIndex::keep(Page* p) {
    const std::size_t slot = p->off / kPage;
    if (cache_.size() <= slot)
        cache_.resize(slot + 1);
    cache_[slot] = p;
    ++cached_;
}

void NtxIndex::encodePage(const Page* p, unsigned char* b) const {
    std::memset(b, 0, kPage);
    put16(b, std::uint32_t(p->n));
    const std::uint32_t itemSize = static_cast<std::uint32_t>(keyLen_ + 8);
    const std::uint32_t base = 2 + 2 * std::uint32_t(maxItem_ + 1);
    // Layout the slots compactly; all maxItem+1 offsets are written as the
    // format has them, those past the page's room pointing at the last slot.
    const std::uint32_t room = (kPage - base) / itemSize;
    for (int i = 0; i <= maxItem_; ++i) {
        const std::uint32_t slot = std::min<std::uint32_t>(std::uint32_t(i), room - 1);
        put16(b + 2 + 2 * i, base + slot * itemSize);
    }
    for (int i = 0; i <= p->n; ++i) {
        unsigned char* it = b + base + std::uint32_t(i) * itemSize;
        put32(it, p->child[std::size_t(i)]);
        if (i < p->n) {
            put32(it + 4, p->rec[std::size_t(i)]);
            std::memcpy(it + 8, p->key(i, keyLen_), keyLen_);
        }
    }
}

// Pages sorted by offset; each run of neighbours goes in one write.
void NtxIndex::writePages(std::vector<Page*>::iterator from, std::vector<Page*>::iterator to) {
    std::vector<unsigned char> buf;
    while (from != to) {
        auto end = from + 1;
        while (end != to && (*end)->off == (*(end - 1))->off + kPage)
            ++end;
        buf.resize(std::size_t(end - from) * kPage);
        for (auto it = from; it != end; ++it)
            encodePage(*it, buf.data() + std::size_t(it - from) * kPage);
        unsynced_ = true;
        if (!os::writeAt(fd_, buf.data(), buf.size(), (*from)->off))
            fileError(EG_WRITE, fileName_, "write error", os::lastError());
        for (auto it = from; it != end; ++it) {
            (*it)->dirty = false;
            (*it)->diskN = (*it)->n;
        }
        from = end;
    }
}

NtxIndex::Page* NtxIndex::newPage() {
    std::uint64_t end = (fileSize_ + kPage - 1) / kPage * kPage;
    if (end < 2 * kPage)
        end = 2 * kPage; // never over the header or the first page
    fileSize_ = end + kPage;
    Page* p = makePage(static_cast<std::uint32_t>(end));
    keep(p);
    return p;
}

// ---------------------------------------------------------------------------
// Building

namespace {
// Buffered sequential page writer.
class PageWriter {
public:
    PageWriter(os::Handle fd, std::uint32_t start) : fd_(fd), next_(start) { buf_.reserve(kSize); }
    std::uint32_t add(const unsigned char* page) {
        buf_.insert(buf_.end(), page, page + kPage);
        const std::uint32_t at = next_;
        next_ += kPage;
        if (buf_.size() >= kSize)
            flush();
        return at;
    }
    bool flush() {
        if (!buf_.empty()) {
            if (ok_ && !os::writeAt(fd_, buf_.data(), buf_.size(), written_)) {
                ok_ = false;
                err_ = os::lastError();
            }
            written_ += buf_.size();
            buf_.clear();
        }
        return ok_;
    }
    int error() const { return err_; }
    void setWritten(std::uint64_t w) { written_ = w; }
    std::uint32_t end() const { return next_; }

private:
    static constexpr std::size_t kSize = 1 << 20;
    os::Handle fd_;
    std::uint32_t next_;
    std::uint64_t written_ = 0;
    bool ok_ = true;
    int err_ = 0;
    std::vector<unsigned char> buf_;
};
} // namespace

void NtxIndex::writeAll(NtxKeys& k) {
    const std::size_t n = k.size();
    const std::size_t kl = keyLen_;
    // Sort by key, then record number; an 8-byte big-endian prefix settles
    // most comparisons without touching the keys.
    struct Item {
        std::uint64_t pfx;
        std::uint32_t idx;
    };
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b[8] = {};
        std::memcpy(b, k.keys.data() + i * kl, std::min<std::size_t>(8, kl));
        std::uint64_t v = 0;
        for (unsigned char c : b)
            v = (v << 8) | c;
        items[i] = {v, static_cast<std::uint32_t>(i)};
    }
    auto less = [&](const Item& a, const Item& b) {
        if (a.pfx != b.pfx)
            return a.pfx < b.pfx;
        if (kl > 8) {
            const int c = std::memcmp(k.keys.data() + std::size_t(a.idx) * kl + 8,
                                      k.keys.data() + std::size_t(b.idx) * kl + 8, kl - 8);
            if (c != 0)
                return c < 0;
        }
        return k.recnos[a.idx] < k.recnos[b.idx];
    };
    if (!std::is_sorted(items.begin(), items.end(), less))
        std::sort(items.begin(), items.end(), less);
    std::vector<std::uint32_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (unique_ && !order.empty() &&
            std::memcmp(k.keys.data() + std::size_t(order.back()) * kl,
                        k.keys.data() + std::size_t(items[i].idx) * kl, kl) == 0)
            continue;
        order.push_back(items[i].idx);
    }
    std::vector<Item>().swap(items);

    maxItem_ = maxItemsFor(kl);
    cap_ = maxItem_;
    const int m = maxItem_;
    dropCache();
    // Other stations see the new counter before any page changes.
    if (os::fileSize(fd_) >= 4) {
        unsigned char c[2];
        put16(c, counter_);
        if (!os::writeAt(fd_, c, 2, 2))
            fileError(EG_WRITE, fileName_, "write error", os::lastError());
    }
    fileSize_ = 0;
    PageWriter w(fd_, kPage);
    w.setWritten(kPage);
    const std::uint32_t itemSize = static_cast<std::uint32_t>(kl + 8);
    const std::uint32_t base = 2 + 2 * std::uint32_t(m + 1);
    unsigned char page[kPage];
    auto emit = [&](const std::uint32_t* ent, const std::uint32_t* kids, int cnt) {
        std::memset(page, 0, kPage);
        put16(page, std::uint32_t(cnt));
        for (int i = 0; i <= m; ++i)
            put16(page + 2 + 2 * i, base + std::uint32_t(i) * itemSize);
        for (int i = 0; i <= cnt; ++i) {
            unsigned char* it = page + base + std::uint32_t(i) * itemSize;
            put32(it, kids ? kids[i] : 0);
            if (i < cnt) {
                put32(it + 4, k.recnos[ent[i]]);
                std::memcpy(it + 8, k.keys.data() + std::size_t(ent[i]) * kl, kl);
            }
        }
        return w.add(page);
    };
    // One level at a time: pages of up to m entries, one entry promoted
    // between neighbours, until the rest fits in the root.
    std::vector<std::uint32_t> ent = std::move(order);
    std::vector<std::uint32_t> kids; // empty for leaves
    while (true) {
        const std::size_t cnt = ent.size();
        if (cnt <= std::size_t(m)) {
            root_ = emit(ent.data(), kids.empty() ? nullptr : kids.data(), int(cnt));
            break;
        }
        const std::size_t pages = (cnt + 1 + m) / (std::size_t(m) + 1);
        const std::size_t keep = cnt - (pages - 1);
        std::vector<std::uint32_t> up, upKids;
        up.reserve(pages - 1);
        upKids.reserve(pages);
        std::size_t a = 0;
        for (std::size_t j = 0; j < pages; ++j) {
            const std::size_t take = keep / pages + (j < keep % pages ? 1 : 0);
            upKids.push_back(
                emit(ent.data() + a, kids.empty() ? nullptr : kids.data() + a, int(take)));
            a += take;
            if (j + 1 < pages)
                up.push_back(ent[a++]);
        }
        ent = std::move(up);
        kids = std::move(upKids);
    }
    if (!w.flush())
        fileError(EG_WRITE, fileName_, "write error", w.error());
    if (!os::truncateFile(fd_, w.end()))
        fileError(EG_WRITE, fileName_, "write error", os::lastError());
    fileSize_ = w.end();
    nextFree_ = 0;
    // Header page: the whole first page, expression included.
    unsigned char h[kPage] = {};
    put16(h, signature_);
    put16(h + 2, counter_);
    put32(h + 4, root_);
    put32(h + 8, 0);
    put16(h + 12, itemSize);
    put16(h + 14, std::uint32_t(kl));
    put16(h + 16, std::uint32_t(keyDec_));
    put16(h + 18, std::uint32_t(m));
    put16(h + 20, std::uint32_t(m / 2));
    std::memcpy(h + 22, expr_.data(), std::min<std::size_t>(expr_.size(), 255));
    h[278] = unique_ ? 1 : 0;
    if (!os::writeAt(fd_, h, kPage, 0))
        fileError(EG_WRITE, fileName_, "write error", os::lastError());
    // A build is on the disk when it returns: one flush at its end.
    unsynced_ = true;
    sync();
    ++gen_;
    positioned_ = false;
}

NtxIndex::OpenResult NtxIndex::create(const std::string& base, bool exclusive,
                                      const std::string& expression, int keyDecimals, bool unique,
                                      NtxKeys& keys, std::string& why) {
    if (keys.keyLen == 0 || keys.keyLen > kMaxKey || maxItemsFor(keys.keyLen) < 2) {
        why = "index key size makes no sense";
        return OpenResult::Damaged;
    }
    const std::string existing = os::findFile(base + ".ntx");
    fileName_ = existing.empty() ? base + ".ntx" : existing;
    int err = 0;
    std::uint16_t oldCounter = 0;
    fd_ = os::openFile(fileName_, os::Access::ReadWrite, err);
    if (fd_ == os::kNoHandle)
        fd_ = os::createFile(fileName_, err);
    if (fd_ == os::kNoHandle) {
        why = std::string("cannot create index: ") + os::errorText(err);
        return OpenResult::Damaged;
    }
    if (!os::lockWhole(fd_, exclusive)) {
        why = "index in use";
        return OpenResult::Refused;
    }
    exclusive_ = exclusive;
    if (!exclusive_)
        lockIndex(true);
    unsigned char c[2] = {0, 0};
    if (os::readAt(fd_, c, 2, 2) == 2)
        oldCounter = get16(c);
    // Another station that still has the old file open sees a new counter.
    counter_ = static_cast<std::uint16_t>(oldCounter + 1);
    signature_ = 6;
    expr_ = expression.substr(0, 255);
    keyLen_ = keys.keyLen;
    keyDec_ = keyDecimals;
    unique_ = unique;
    try {
        writeAll(keys);
    } catch (...) {
        if (!exclusive_)
            unlockIndex();
        throw;
    }
    if (!exclusive_)
        unlockIndex();
    return OpenResult::Ok;
}

void NtxIndex::rebuild(NtxKeys& keys) {
    // A shared index is rewritten only under its lock.
    if (!exclusive_)
        lockIndex(true);
    unsigned char c[2] = {0, 0};
    if (os::readAt(fd_, c, 2, 2) == 2)
        counter_ = get16(c);
    counter_ = static_cast<std::uint16_t>(counter_ + 1);
    signature_ = 6;
    keyLen_ = keys.keyLen;
    try {
        writeAll(keys);
    } catch (...) {
        if (!exclusive_)
            unlockIndex();
        throw;
    }
    if (!exclusive_)
        unlockIndex();
}

// ---------------------------------------------------------------------------
// Reading

template <class F> bool NtxIndex::readOp(F&& f) {
    if (cached_ >= kCacheCap)
        dropCache();
    if (exclusive_)
        return f();
    for (int attempt = 0;; ++attempt) {
        ReadGuard guard(*this);
        if (attempt > 0) {
            lockIndex(false);
            readLocked_ = true;
        }
        checkHeader();
        if (attempt > 0)
            fileSize_ = os::fileSize(fd_);
        try {
            return f();
        } catch (const Restart&) {
            dropCache();
            counter_ = static_cast<std::uint16_t>(counter_ + 1); // force a header re-read
        }
    }
}

int NtxIndex::compare(const char* a, std::uint32_t ra, const char* b, std::uint32_t rb) const {
    const int c = std::memcmp(a, b, keyLen_);
    if (c != 0)
        return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

void NtxIndex::setCurrent() {
    const Frame& f = stack_.back();
    curKey_.assign(f.page->key(f.i, keyLen_), keyLen_);
    curRec_ = f.page->rec[std::size_t(f.i)];
    positioned_ = true;
    stackGen_ = gen_;
}

void NtxIndex::leftmost(Page* p) {
    while (true) {
        if (stack_.size() > kMaxDepth)
            throw NtxDamaged("index deeper than it can be (loop)");
        stack_.push_back({p, 0});
        if (p->leaf())
            return;
        p = load(p->child[0]);
    }
}

void NtxIndex::rightmost(Page* p) {
    while (true) {
        if (stack_.size() > kMaxDepth)
            throw NtxDamaged("index deeper than it can be (loop)");
        stack_.push_back({p, p->n});
        if (p->leaf()) {
            stack_.back().i = p->n - 1;
            return;
        }
        p = load(p->child[std::size_t(p->n)]);
    }
}

// After the stack ends on a leaf slot, moves to a real entry: past the end
// of a leaf means the next separator up the tree.
bool NtxIndex::settle() {
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (f.i >= 0 && f.i < f.page->n) {
            setCurrent();
            return true;
        }
        stack_.pop_back();
    }
    positioned_ = false;
    return false;
}

bool NtxIndex::stepNext() {
    Frame& f = stack_.back();
    if (!f.page->leaf()) {
        f.i += 1;
        Page* c = load(f.page->child[std::size_t(f.i)]);
        leftmost(c);
        return settle();
    }
    f.i += 1;
    return settle();
}

bool NtxIndex::stepPrev() {
    Frame& f = stack_.back();
    if (!f.page->leaf()) {
        Page* c = load(f.page->child[std::size_t(f.i)]);
        rightmost(c);
        if (stack_.back().i >= 0) {
            setCurrent();
            return true;
        }
    }
    // In a leaf (or an empty one): the entry before is the nearest ancestor
    // separator to the left.
    stack_.back().i -= 1;
    while (!stack_.empty()) {
        Frame& g = stack_.back();
        if (g.i >= 0 && g.i < g.page->n) {
            setCurrent();
            return true;
        }
        stack_.pop_back();
        if (!stack_.empty())
            stack_.back().i -= 1;
    }
    positioned_ = false;
    return false;
}

bool NtxIndex::descendTo(const char* key, std::size_t len, std::uint32_t recno) {
    stack_.clear();
    // key may be curKey_ itself: it is read only until the cursor is set.
    const char* probe = key;
    Page* p = load(root_);
    while (true) {
        if (stack_.size() > kMaxDepth)
            throw NtxDamaged("index deeper than it can be (loop)");
        const int lo = firstNotBelow(p, probe, len, recno);
        stack_.push_back({p, lo});
        if (p->leaf())
            break;
        p = load(p->child[std::size_t(lo)]);
    }
    return settle();
}

bool NtxIndex::first() {
    return readOp([&] {
        stack_.clear();
        leftmost(load(root_));
        return settle();
    });
}

bool NtxIndex::last() {
    return readOp([&] {
        stack_.clear();
        Page* r = load(root_);
        rightmost(r);
        if (stack_.back().i >= 0) {
            setCurrent();
            return true;
        }
        positioned_ = false;
        return false;
    });
}

bool NtxIndex::seek(const char* key, std::size_t len, std::uint32_t recno) {
    len = std::min(len, keyLen_);
    if (exclusive_)
        return readOp([&] { return seekInPlace(key, len, recno); });
    return readOp([&] { return descendTo(key, len, recno); });
}

// One page on a seek's way down: a decoded page when the cache holds one (it
// may carry changes), otherwise the file's own bytes, checked only where read.
class NtxIndex::PageView {
public:
    PageView(NtxIndex& x, std::uint32_t off) : x_(x), off_(off) {
        x.checkPageOffset(off);
        const std::size_t slot = off / kPage;
        if (slot < x.cache_.size() && x.cache_[slot]) {
            page_ = x.cache_[slot];
            n_ = page_->n;
            return;
        }
        b_ = x.filePage(off);
        n_ = x.itemCount(b_);
    }
    int n() const { return n_; }
    const char* key(int i) const {
        return page_ ? page_->key(i, x_.keyLen_)
                     : reinterpret_cast<const char*>(x_.item(b_, n_, i) + 8);
    }
    std::uint32_t rec(int i) const {
        return page_ ? page_->rec[std::size_t(i)] : get32(x_.item(b_, n_, i) + 4);
    }
    std::uint32_t child(int i) const {
        return page_ ? page_->child[std::size_t(i)]
                     : x_.checkChild(get32(x_.item(b_, n_, i)), off_);
    }

private:
    const NtxIndex& x_;
    std::uint32_t off_;
    const Page* page_ = nullptr;
    const unsigned char* b_ = nullptr;
    int n_ = 0;
};

// descendTo without decoding pages, for the many random seeks of exclusive
// work. The cursor keeps no page stack: next and prev find their way down
// again from the key they stand on.
bool NtxIndex::seekInPlace(const char* key, std::size_t len, std::uint32_t recno) {
    stack_.clear();
    struct Up {
        std::uint32_t off;
        int i;
    };
    Up path[kMaxDepth + 2];
    int depth = 0;
    std::uint32_t off = root_;
    for (int level = 0;; ++level) {
        if (level > kMaxDepth)
            throw NtxDamaged("index deeper than it can be (loop)");
        const PageView p(*this, off);
        const int lo = xbase::firstNotBelow(
            p.n(), [&](int i) { return p.key(i); }, [&](int i) { return p.rec(i); }, key, len,
            keyLen_, recno);
        const std::uint32_t down = p.child(lo);
        const bool leaf = down == 0;
        if ((p.child(0) == 0) != leaf)
            throw NtxDamaged("index page mixes leaf and branch entries");
        path[depth++] = {off, lo};
        if (leaf)
            break;
        off = down;
    }
    // The leaf's entry, or past its end the next separator up the tree.
    while (--depth >= 0) {
        const PageView p(*this, path[depth].off);
        if (path[depth].i < p.n()) {
            curKey_.assign(p.key(path[depth].i), keyLen_);
            curRec_ = p.rec(path[depth].i);
            positioned_ = true;
            stackGen_ = 0; // no page stack
            return true;
        }
    }
    positioned_ = false;
    return false;
}

bool NtxIndex::next() {
    if (!positioned_)
        return false;
    prevKey_.assign(curKey_);
    const std::string& k = prevKey_;
    const std::uint32_t r = curRec_;
    return readOp([&] {
        if (stackGen_ != gen_ || stack_.empty()) {
            if (!descendTo(k.data(), keyLen_, r))
                return false;
            if (curRec_ != r || curKey_ != k)
                return true; // the old entry went; the next one is where we landed
        }
        const bool ok = stepNext();
        // Keys only ever rise: a page listed twice or out of place shows here.
        if (ok && compare(curKey_.data(), curRec_, k.data(), r) <= 0)
            throw NtxDamaged("index keys out of order");
        return ok;
    });
}

bool NtxIndex::prev() {
    if (!positioned_)
        return false;
    prevKey_.assign(curKey_);
    const std::string& k = prevKey_;
    const std::uint32_t r = curRec_;
    return readOp([&] {
        bool ok = false;
        if (stackGen_ != gen_ || stack_.empty()) {
            if (!descendTo(k.data(), keyLen_, r)) {
                // Everything after is gone: the entry before is the last.
                stack_.clear();
                Page* root = load(root_);
                rightmost(root);
                if (stack_.back().i < 0) {
                    positioned_ = false;
                    return false;
                }
                setCurrent();
                ok = true;
            } else {
                // Landed on the entry or after it; the one before is the answer.
                ok = stepPrev();
            }
        } else {
            ok = stepPrev();
        }
        if (ok && compare(curKey_.data(), curRec_, k.data(), r) >= 0)
            throw NtxDamaged("index keys out of order");
        return ok;
    });
}

bool NtxIndex::find(const char* key, std::uint32_t recno) {
    return readOp([&] {
        if (!descendTo(key, keyLen_, recno))
            return false;
        return curRec_ == recno && std::memcmp(curKey_.data(), key, keyLen_) == 0;
    });
}

std::uint32_t NtxIndex::position() {
    if (!positioned_)
        return 0;
    const std::string k = curKey_;
    const std::uint32_t r = curRec_;
    std::uint32_t pos = 0;
    if (!first())
        return 0;
    do {
        ++pos;
        if (curRec_ == r && curKey_ == k)
            return pos;
    } while (next());
    // Not found any more: leave the cursor where it was.
    seek(k.data(), k.size(), r);
    return 0;
}

// ---------------------------------------------------------------------------
// Updating

bool NtxIndex::containsKey(const char* key) {
    Page* p = load(root_);
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        const int lo = firstNotBelow(p, key, keyLen_, 0);
        if (lo < p->n && std::memcmp(p->key(lo, keyLen_), key, keyLen_) == 0)
            return true;
        if (p->leaf())
            return false;
        p = load(p->child[std::size_t(lo)]);
    }
    throw NtxDamaged("index deeper than it can be (loop)");
}

void NtxIndex::insert(const char* key, std::uint32_t recno) {
    WriteGuard g(*this);
    insertEntry(key, recno);
    g.commit();
}

void NtxIndex::remove(const char* key, std::uint32_t recno) {
    WriteGuard g(*this);
    removeEntry(key, recno);
    g.commit();
}

void NtxIndex::move(const char* oldKey, const char* newKey, std::uint32_t recno) {
    WriteGuard g(*this);
    removeEntry(oldKey, recno);
    insertEntry(newKey, recno);
    g.commit();
}

void NtxIndex::repair(const char* blankKey, const std::function<std::string()>& keyNow,
                      std::uint32_t recno) {
    WriteGuard g(*this);
    const std::string k = keyNow();
    if (k.size() == keyLen_) {
        if (std::memcmp(blankKey, k.data(), keyLen_) != 0)
            removeEntry(blankKey, recno);
        insertEntry(k.data(), recno);
    }
    g.commit();
}

void NtxIndex::insertEntry(const char* key, std::uint32_t recno) {
    stack_.clear();
    std::vector<Frame> path;
    Page* p = load(root_);
    while (true) {
        if (path.size() > kMaxDepth)
            throw NtxDamaged("index deeper than it can be (loop)");
        const int lo = firstNotBelow(p, key, keyLen_, recno);
        if (lo < p->n && compare(p->key(lo, keyLen_), p->rec[lo], key, recno) == 0)
            return; // already there (another station put it in)
        path.push_back({p, lo});
        if (p->leaf())
            break;
        p = load(p->child[std::size_t(lo)]);
    }
    if (unique_ && containsKey(key))
        return; // a unique index keeps the first record of each key
    std::string k(key, keyLen_);
    std::uint32_t r = recno;
    std::uint32_t right = 0;
    for (std::size_t level = path.size(); level-- > 0;) {
        Page* pg = path[level].page;
        pg->insertAt(path[level].i, k.data(), r, right, keyLen_);
        if (!pg->dirty) {
            pg->dirty = true;
            dirty_.push_back(pg);
        }
        if (pg->n <= cap_) {
            right = 0;
            break;
        }
        // Split: the middle entry goes up, the upper half to a new page.
        const int h = pg->n / 2;
        Page* np = newPage();
        np->dirty = true;
        dirty_.push_back(np);
        np->takeFrom(*pg, h + 1, keyLen_);
        k.assign(pg->key(h, keyLen_), keyLen_);
        r = pg->rec[std::size_t(h)];
        pg->n = h;
        right = np->off;
        if (level == 0) {
            Page* nr = newPage();
            nr->dirty = true;
            dirty_.push_back(nr);
            nr->child[0] = pg->off;
            nr->insertAt(0, k.data(), r, np->off, keyLen_);
            root_ = nr->off;
        }
    }
}

void NtxIndex::removeEntry(const char* key, std::uint32_t recno) {
    stack_.clear();
    std::vector<Frame> path;
    Page* p = load(root_);
    int at = -1;
    while (true) {
        if (path.size() > kMaxDepth)
            throw NtxDamaged("index deeper than it can be (loop)");
        const int lo = firstNotBelow(p, key, keyLen_, recno);
        path.push_back({p, lo});
        if (lo < p->n && compare(p->key(lo, keyLen_), p->rec[std::size_t(lo)], key, recno) == 0) {
            at = lo;
            break;
        }
        if (p->leaf())
            return; // not in the index
        p = load(p->child[std::size_t(lo)]);
    }
    auto touch = [&](Page* pg) {
        if (!pg->dirty) {
            pg->dirty = true;
            dirty_.push_back(pg);
        }
    };
    if (p->leaf()) {
        p->eraseAt(at, at, keyLen_);
        touch(p);
    } else {
        // Replace by the greatest entry of the left subtree.
        Page* c = load(p->child[std::size_t(at)]);
        while (true) {
            if (path.size() > kMaxDepth)
                throw NtxDamaged("index deeper than it can be (loop)");
            path.push_back({c, c->n});
            if (c->leaf())
                break;
            c = load(c->child[std::size_t(c->n)]);
        }
        if (c->n == 0)
            throw NtxDamaged("empty index page");
        p->set(at, c->key(c->n - 1, keyLen_), c->rec[c->n - 1], keyLen_);
        touch(p);
        c->eraseAt(c->n - 1, c->n, keyLen_);
        touch(c);
    }
    fixUnderflow(path);
}

// Pages may run down to one entry; an empty page borrows from a neighbour
// or merges with it through the parent.
void NtxIndex::fixUnderflow(std::vector<Frame>& path) {
    auto touch = [&](Page* pg) {
        if (!pg->dirty) {
            pg->dirty = true;
            dirty_.push_back(pg);
        }
    };
    for (std::size_t level = path.size(); level-- > 0;) {
        Page* node = path[level].page;
        if (node->n > 0)
            return;
        if (level == 0) {
            if (!node->leaf())
                root_ = node->child[0]; // the tree shrinks by one level
            return;
        }
        Page* par = path[level - 1].page;
        const int ci = path[level - 1].i;
        touch(node);
        touch(par);
        if (ci > 0) {
            Page* s = load(par->child[std::size_t(ci - 1)]);
            touch(s);
            if (s->n > 1) {
                // Borrow the left neighbour's last entry through the parent.
                node->insertFront(par->key(ci - 1, keyLen_), par->rec[ci - 1], s->child[s->n],
                                  keyLen_);
                par->set(ci - 1, s->key(s->n - 1, keyLen_), s->rec[s->n - 1], keyLen_);
                s->eraseAt(s->n - 1, s->n, keyLen_);
                return;
            }
            // Merge: neighbour + separator + the empty page's one child.
            s->insertAt(s->n, par->key(ci - 1, keyLen_), par->rec[ci - 1], node->child[0], keyLen_);
            par->eraseAt(ci - 1, ci, keyLen_);
        } else {
            if (par->n < 1)
                throw NtxDamaged("index branch page without entries");
            Page* s = load(par->child[1]);
            touch(s);
            if (s->n > 1) {
                node->insertAt(0, par->key(0, keyLen_), par->rec[0], s->child[0], keyLen_);
                par->set(0, s->key(0, keyLen_), s->rec[0], keyLen_);
                s->eraseAt(0, 0, keyLen_);
                return;
            }
            s->insertFront(par->key(0, keyLen_), par->rec[0], node->child[0], keyLen_);
            par->eraseAt(0, 0, keyLen_);
        }
    }
}

// ---------------------------------------------------------------------------
// Checking

NtxVerify NtxIndex::verify(std::uint32_t recCount,
                           const std::function<bool(std::uint32_t, std::string&)>& keyOf) {
    NtxVerify v;
    std::vector<bool> seen(std::size_t(recCount) + 1, false);
    std::string prevKey;
    std::uint32_t prevRec = 0;
    bool havePrev = false;
    int leafDepth = -1;
    std::string want;
    auto problem = [&](std::string what) {
        if (v.ok) {
            v.ok = false;
            v.problem = std::move(what);
        }
    };
    std::vector<std::uint32_t> ancestors;
    std::function<void(std::uint32_t, int)> walk = [&](std::uint32_t off, int depth) {
        if (!v.ok)
            return;
        if (depth > kMaxDepth ||
            std::find(ancestors.begin(), ancestors.end(), off) != ancestors.end())
            return problem("index pages form a loop");
        Page* p = load(off);
        ancestors.push_back(off);
        if (p->leaf()) {
            if (leafDepth < 0)
                leafDepth = depth;
            else if (leafDepth != depth)
                problem("leaves at different depths");
            if (p->n == 0 && depth > 1)
                problem("empty leaf page");
        }
        for (int i = 0; i <= p->n && v.ok; ++i) {
            if (!p->leaf())
                walk(p->child[std::size_t(i)], depth + 1);
            if (i == p->n || !v.ok)
                break;
            const char* k = p->key(i, keyLen_);
            const std::uint32_t r = p->rec[std::size_t(i)];
            if (havePrev && compare(prevKey.data(), prevRec, k, r) >= 0)
                problem("keys out of order at record " + std::to_string(r));
            if (r < 1 || r > recCount)
                problem("entry for record " + std::to_string(r) + " outside the table");
            else if (seen[r])
                problem("record " + std::to_string(r) + " listed twice");
            else
                seen[r] = true;
            if (v.ok && keyOf && keyOf(r, want) && std::memcmp(want.data(), k, keyLen_) != 0)
                problem("wrong key for record " + std::to_string(r));
            prevKey.assign(k, keyLen_);
            prevRec = r;
            havePrev = true;
            ++v.entries;
        }
        ancestors.pop_back();
    };
    const bool saved = positioned_;
    stack_.clear();
    try {
        readOp([&] {
            v = NtxVerify{};
            std::fill(seen.begin(), seen.end(), false);
            havePrev = false;
            leafDepth = -1;
            ancestors.clear();
            walk(root_, 1);
            return true;
        });
    } catch (const NtxDamaged& e) {
        problem(e.what());
    }
    positioned_ = saved;
    v.depth = leafDepth;
    if (v.ok && !unique_) {
        for (std::uint32_t r = 1; r <= recCount; ++r)
            if (!seen[r]) {
                problem("record " + std::to_string(r) + " missing from the index");
                break;
            }
    }
    return v;
}

} // namespace xbase
