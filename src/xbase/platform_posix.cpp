/*
 * Implements the os layer on POSIX, where a Handle is simply the file descriptor widened to
 * intptr_t and each call works on it directly. Positioned reads and writes loop until the whole
 * range is done and retry on EINTR, so callers see a partial transfer only as a short read at end
 * of file. Whole-file locks use flock without waiting. Byte-range locks use open-file-description
 * fcntl locks, which belong to the open rather than the process, so two opens in one process
 * conflict with each other. findFile resolves a path one component at a time, matching each name
 * ignoring ASCII case through sameText.
 */
#include "platform.h"
#include "text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase::os {

namespace {
// Handles made here hold descriptors from ::open, so narrowing back to int loses nothing.
int fdOf(Handle h) {
    return static_cast<int>(h);
}
} // namespace

int lastError() {
    return errno;
}

std::string errorText(int err) {
    return std::strerror(err);
}

bool notFound(int err) {
    return err == ENOENT;
}

Handle openFile(const std::string& path, Access access, int& err) {
    // O_CLOEXEC keeps the descriptor from passing into programs started through exec.
    const int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    // A read-write open denied for permission or a read-only file system falls back to read-only,
    // so a caller asking for ReadWrite may get a descriptor that cannot be written.
    if (fd < 0 && access == Access::ReadWrite && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        // Directories and other non-regular files are refused with EISDIR, which notFound does not
        // treat as a missing file.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            err = EISDIR;
            return kNoHandle;
        }
    }
    return fd;
}

Handle createFile(const std::string& path, int& err) {
    // O_TRUNC empties an existing file; the 0666 mode is reduced by the process umask.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    err = fd < 0 ? errno : 0;
    return fd;
}

void closeFile(Handle h) {
    // kNoHandle (-1) and other negative values are ignored, so closing a handle that was never
    // opened does nothing.
    if (h >= 0)
        ::close(fdOf(h));
}

long long readAt(Handle h, void* buf, std::size_t n, std::uint64_t off) {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        // The offset advances with done, so a partial pread resumes where it stopped; for example,
        // n=1024 with a first read of 512 asks for the remaining 512 at off+512.
        const ssize_t r = ::pread(fdOf(h), p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Zero means end of file: the loop stops and the short count is returned.
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(done);
}

bool writeAt(Handle h, const void* buf, std::size_t n, std::uint64_t off) {
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < n) {
        const ssize_t r = ::pwrite(fdOf(h), p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

std::uint64_t fileSize(Handle h) {
    struct stat st {};
    // A failed fstat reports size 0, which cannot be told apart from an empty file.
    if (::fstat(fdOf(h), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool truncateFile(Handle h, std::uint64_t size) {
    return ::ftruncate(fdOf(h), static_cast<off_t>(size)) == 0;
}

bool syncFile(Handle h) {
    // fdatasync flushes the data and only the metadata needed to read it back.
    return ::fdatasync(fdOf(h)) == 0;
}

const char* mapFile(Handle h, std::uint64_t len) {
    // mmap rejects a zero length, so an empty file is reported as unmappable.
    if (len == 0)
        return nullptr;
    // MAP_SHARED lets writes that other opens make to the file show through the mapping.
    void* p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fdOf(h), 0);
    return p == MAP_FAILED ? nullptr : static_cast<const char*>(p);
}

void unmapFile(const char* p, std::uint64_t len) {
    if (p)
        ::munmap(const_cast<char*>(p), len);
}

void releaseMapped(const char* p, std::uint64_t len) {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end rounded down to page boundaries, so only pages lying
    // wholly inside the range are released; with 4096-byte pages, p=0x1100 and len=0x3000 give
    // 0x2000..0x4000.
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + len) / page * page;
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

bool lockWhole(Handle h, bool exclusive) {
    // LOCK_NB makes flock fail at once instead of waiting when another open holds a conflicting
    // lock; only EINTR is retried.
    while (::flock(fdOf(h), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool lockRange(Handle h, std::uint64_t off, std::uint64_t len, bool exclusive, bool wait) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    // OFD locks require l_pid to be zero.
    fl.l_pid = 0;
    // F_OFD_SETLKW blocks until the range is free; F_OFD_SETLK fails at once when the range is
    // held.
    while (::fcntl(fdOf(h), wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void unlockRange(Handle h, std::uint64_t off, std::uint64_t len) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    // Only the bytes of this range are released; a wider lock held by this open is split, and the
    // rest stays held.
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    ::fcntl(fdOf(h), F_OFD_SETLK, &fl);
}

namespace {
bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Finds one name in a directory ignoring case.
std::string matchIn(const std::string& dir, const std::string& name) {
    // An empty dir means the current directory.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        // The first entry that matches ignoring ASCII case wins. readdir order is unspecified, so
        // when two names differ only in case, either one may be returned.
        if (sameText(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}
} // namespace

std::string findFile(const std::string& path) {
    if (path.empty())
        return {};
    // The exact spelling is tried first, so an exact match wins over any case variant.
    if (exists(path))
        return path;
    // Walk the components, matching each one without regard to case.
    std::string result;
    std::size_t pos = 0;
    // An absolute path keeps its leading '/'; a relative one is resolved against the current
    // directory.
    if (path[0] == '/') {
        result = "/";
        pos = 1;
    }
    // Using <= lets the last component after the final '/' be processed; for "a/b", pos goes 0, 2,
    // 4, and 4 > 3 ends the loop.
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string comp = path.substr(pos, next - pos);
        pos = next + 1;
        // Empty components, which come from doubled or trailing slashes, and "." components are
        // skipped.
        if (comp.empty() || comp == ".") {
            continue;
        }
        std::string candidate = result + comp;
        // ".." is kept as written; any other name not found in its exact spelling is looked up in
        // the directory built so far.
        if (comp != ".." && !exists(candidate)) {
            const std::string m = matchIn(result.empty() ? std::string(".") : result, comp);
            if (m.empty())
                return {};
            candidate = result + m;
        }
        result = candidate;
        // The separator is added only when more of the input follows, so a trailing slash survives
        // only if the input had one.
        if (next < path.size())
            result += '/';
    }
    // This final existence check covers ".." components, which are never matched against a
    // directory listing.
    return exists(result) ? result : std::string();
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

void today(int& year, int& month, int& day) {
    // localtime_r gives the calendar date in the local time zone without using shared static
    // storage.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // struct tm counts years from 1900 and months from 0.
    year = tm.tm_year + 1900;
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
}

} // namespace xbase::os
