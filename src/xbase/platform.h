#pragma once
// The engine's only contact with the operating system: files, positioned I/O,
// whole-file and byte-range locks, case-insensitive file lookup. A Windows
// build replaces platform_posix.cpp (share modes, LockFileEx at the same
// offsets) and nothing else.

#include <cstddef>
#include <cstdint>
#include <string>

namespace xbase::os {

/// An open file: a descriptor or a system handle, as the platform file
/// makes it; wide enough for either.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

/// The system's error code of the calling thread's last failed call (errno,
/// or the last error of a Windows build), its text, and whether it says the
/// file does not exist.
int lastError();
std::string errorText(int err);
bool notFound(int err);

enum class Access { ReadOnly, ReadWrite };

/// Opens an existing file. kNoHandle on failure; err receives the OS error.
Handle openFile(const std::string& path, Access access, int& err);
/// Creates (or truncates) a file for reading and writing.
Handle createFile(const std::string& path, int& err);
void closeFile(Handle h);

/// Reads up to n bytes at off; returns the number read (short at end of file,
/// -1 on error).
long long readAt(Handle h, void* buf, std::size_t n, std::uint64_t off);
/// Writes all n bytes at off; false on error.
bool writeAt(Handle h, const void* buf, std::size_t n, std::uint64_t off);
std::uint64_t fileSize(Handle h);
bool truncateFile(Handle h, std::uint64_t size);
bool syncFile(Handle h);

/// Maps the first len bytes of a file read-only; nullptr when it cannot.
/// The caller must not touch bytes past the file's end.
const char* mapFile(Handle h, std::uint64_t len);
void unmapFile(const char* p, std::uint64_t len);
/// Lets go of the memory behind the whole pages of a mapped range; the bytes
/// are read again from the file when next touched.
void releaseMapped(const char* p, std::uint64_t len);

/// Whole-file open-mode lock, never waits. False when another open holds a
/// conflicting one.
bool lockWhole(Handle h, bool exclusive);

/// Byte-range lock owned by this open (not the process). With wait false it
/// answers at once.
bool lockRange(Handle h, std::uint64_t off, std::uint64_t len, bool exclusive, bool wait);
void unlockRange(Handle h, std::uint64_t off, std::uint64_t len);

/// The existing file whose path matches ignoring case (exact spelling first);
/// empty when there is none.
std::string findFile(const std::string& path);
bool removeFile(const std::string& path);

/// Today's date as year, month, day.
void today(int& year, int& month, int& day);

} // namespace xbase::os
