#pragma once
// .ntx index files: one key per file, a B-tree of 1024-byte pages holding
// (left child, record number, key) items, and a header page with the key
// expression, key size, decimals, unique flag and a change counter every
// writer advances. One NtxIndex is one open of the file with
// its own cursor and page cache.

#include "platform.h"
#include "value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

/// Thrown when an index page or header cannot be trusted.
class NtxDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Keys of all records to build an index from, in record order (recno i+1
/// has key i unless recnos is given).
struct NtxKeys {
    std::size_t keyLen = 0;
    std::vector<char> keys;
    std::vector<std::uint32_t> recnos;
    std::size_t size() const { return recnos.size(); }
};

struct NtxVerify {
    bool ok = true;
    std::string problem;
    int depth = 0;
    std::uint64_t entries = 0;
};

class NtxIndex {
public:
    enum class OpenResult { Ok, Missing, Refused, Damaged };

    NtxIndex();
    ~NtxIndex();
    NtxIndex(const NtxIndex&) = delete;
    NtxIndex& operator=(const NtxIndex&) = delete;

    /// Opens base + ".ntx" (found ignoring case) and checks its header.
    OpenResult open(const std::string& base, bool exclusive, std::string& why);
    /// Creates (or rewrites) base + ".ntx" from keys, sorting them in memory
    /// and writing the pages bottom-up, and opens it.
    OpenResult create(const std::string& base, bool exclusive, const std::string& expression,
                      int keyDecimals, bool unique, NtxKeys& keys, std::string& why);
    /// Rewrites the open file from keys (after pack or when it was damaged).
    void rebuild(NtxKeys& keys);

    const std::string& fileName() const { return fileName_; }
    const std::string& expression() const { return expr_; }
    std::size_t keyLen() const { return keyLen_; }
    int keyDecimals() const { return keyDec_; }
    bool unique() const { return unique_; }

    // Cursor. Each returns false when it ends off the index (EOF/BOF).
    bool first();
    bool last();
    /// First entry whose key begins with or is greater than key[0..len) (and,
    /// when recno is non-zero, ordered after (key, recno-1)).
    bool seek(const char* key, std::size_t len, std::uint32_t recno = 0);
    bool next();
    bool prev();
    /// Puts the cursor on the entry (key, recno); false when it is absent.
    bool find(const char* key, std::uint32_t recno);
    bool positioned() const { return positioned_; }
    std::uint32_t recno() const { return curRec_; }
    const std::string& key() const { return curKey_; }
    /// 1-based position of the cursor's entry in key order (0 when off).
    std::uint32_t position();

    // Updates, each under the index's write lock.
    void insert(const char* key, std::uint32_t recno);
    void remove(const char* key, std::uint32_t recno);
    /// A key that changed: both steps under one lock, so that no other
    /// station sees the row missing.
    void move(const char* oldKey, const char* newKey, std::uint32_t recno);

    /// Puts a record that may be missing in under its key as keyNow reads it
    /// with the lock held, taking away an entry under the blank key.
    void repair(const char* blankKey, const std::function<std::string()>& keyNow,
                std::uint32_t recno);

    /// Has the file written to the disk (fdatasync) when anything was
    /// written since the last time.
    void sync();

    /// Walks the whole tree and checks pages, key order and record numbers.
    /// keyOf (optional) gives the key a record should have.
    NtxVerify verify(std::uint32_t recCount,
                     const std::function<bool(std::uint32_t, std::string&)>& keyOf = {});

    /// Writes a new index file header + pages; used by create and rebuild.
    struct Page;

private:
    struct Frame {
        Page* page;
        int i;
    };
    class ReadGuard;
    class WriteGuard;
    class PageView;
    class PageArena;
    struct Restart {};

    bool readHeader(std::string& why);
    void parseHeader(const unsigned char* h);
    void checkHeader();
    void dropCache();
    Page* load(std::uint32_t off);
    Page* makePage(std::uint32_t off);
    void checkPageOffset(std::uint32_t off) const;
    int itemCount(const unsigned char* page) const;
    const unsigned char* item(const unsigned char* page, int n, int i) const;
    std::uint32_t checkChild(std::uint32_t c, std::uint32_t parent) const;
    void keep(Page* p);
    const unsigned char* filePage(std::uint32_t off);
    void encodePage(const Page* p, unsigned char* b) const;
    void writePages(std::vector<Page*>::iterator from, std::vector<Page*>::iterator to);
    void lockIndex(bool exclusive);
    void unlockIndex();
    void writeHeader();
    void writeAll(NtxKeys& keys);
    template <class F> bool readOp(F&& f);

    int compare(const char* a, std::uint32_t ra, const char* b, std::uint32_t rb) const;
    int firstNotBelow(const Page* p, const char* probe, std::size_t len, std::uint32_t recno) const;
    bool descendTo(const char* key, std::size_t len, std::uint32_t recno);
    bool seekInPlace(const char* key, std::size_t len, std::uint32_t recno);
    bool settle();
    bool stepNext();
    bool stepPrev();
    void leftmost(Page* p);
    void rightmost(Page* p);
    void setCurrent();
    Page* newPage();
    void fixUnderflow(std::vector<Frame>& path);
    bool containsKey(const char* key);
    void insertEntry(const char* key, std::uint32_t recno);
    void removeEntry(const char* key, std::uint32_t recno);

    std::string fileName_;
    os::Handle fd_ = os::kNoHandle;
    bool exclusive_ = false;
    std::string expr_;
    std::size_t keyLen_ = 0;
    int keyDec_ = 0;
    bool unique_ = false;
    int maxItem_ = 0; // from the header
    int cap_ = 0;     // entries a page really takes
    std::uint16_t signature_ = 6;
    std::uint16_t counter_ = 0;
    std::uint32_t root_ = 0;
    std::uint32_t nextFree_ = 0;
    std::uint64_t fileSize_ = 0;

    std::unique_ptr<PageArena> arena_;
    std::vector<Page*> cache_; // by page number, in the arena
    std::size_t cached_ = 0;
    const char* map_ = nullptr; // exclusive opens: the file, read-only
    std::uint64_t mapLen_ = 0;
    unsigned char spare_[1024]; // a page read when the file cannot be mapped
    std::vector<Page*> dirty_;
    std::uint64_t gen_ = 1; // changes when cached pages or the tree change
    bool readLocked_ = false;
    bool writeLocked_ = false;
    bool unsynced_ = false;

    std::vector<Frame> stack_;
    std::uint64_t stackGen_ = 0;
    bool positioned_ = false;
    std::string curKey_;
    std::string prevKey_;
    std::uint32_t curRec_ = 0;
};

/// Encodes a number as a numeric .ntx key of the given width and decimals.
std::string ntxNumericKey(double v, int width, int decimals);
/// Key bytes of a value as an index of that key size stores them: text as is,
/// numbers as numeric keys, dates as DTOS, logicals as T/F; padded with blanks.
std::string ntxKey(const Value& v, std::size_t len, int decimals);

} // namespace xbase
