#pragma once
// dBASE III table files (.dbf) with dBASE III memo files (.dbt): header,
// field descriptors, records, the family's lock offsets. Used by the work
// areas; knows nothing of indexes or navigation.

#include "platform.h"
#include "workspace.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

/// Record and file lock offsets shared by every xBase program on the files.
constexpr std::uint64_t kLockBase = 1000000000ULL;
constexpr std::uint64_t kFileLockLen = 1000000000ULL;

struct ErrorRecord;
/// The engine's error record for a file operation.
ErrorRecord fileErrorRecord(int gen, const std::string& file, const std::string& what, int os);
/// Reports a failed file operation (EG_WRITE, EG_READ ...) with the file
/// name and the system's error through the error handler, then throws Error.
[[noreturn]] void fileError(int gen, const std::string& file, const std::string& what, int os = 0);

/// Number as the family writes it into a numeric field: right-aligned, halves
/// rounded away from zero, asterisks when it does not fit.
std::string formatNumeric(double v, int width, int decimals);
/// Number from field text; blanks and junk give 0.
double parseNumeric(std::string_view text);

/// Checks a field list for a new table; empty when valid, else the reason.
std::string checkFieldDefs(const std::vector<FieldDef>& fields);

/// One open .dbf (and its .dbt when it has memo fields).
class DbfFile {
public:
    enum class OpenResult { Ok, Missing, Refused, Damaged };

    DbfFile() = default;
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    /// Opens base + ".dbf" (found ignoring case). On Damaged/Missing, why says
    /// what was wrong.
    OpenResult open(const std::string& base, bool exclusive, std::string& why);
    /// Writes a new empty table (and .dbt when a memo field is present).
    /// False with why set when the fields are invalid or the file cannot be
    /// written (for instance another open holds it).
    static bool create(const std::string& base, const std::vector<FieldDef>& fields,
                       std::string& why, const TodayFunction& today = {});
    /// Where today's date comes from (it must outlive this object); the
    /// system's date when not set or empty.
    void setToday(const TodayFunction* today) { today_ = today; }

    const std::string& fileName() const { return fileName_; }
    bool exclusive() const { return exclusive_; }
    bool readOnly() const { return readOnly_; }
    const std::vector<FieldDef>& fields() const { return fields_; }
    /// Offset of each field inside the record (the deletion flag is byte 0).
    std::uint32_t fieldOffset(int i) const { return offsets_[static_cast<std::size_t>(i)]; }
    std::uint32_t recordLength() const { return recLen_; }

    /// Record count as last known.
    std::uint32_t count() const { return count_; }
    /// Re-reads the count from the header when other stations may have
    /// appended (shared); limited by what the file really holds.
    std::uint32_t refreshCount();

    /// Reads record recno into buf (recordLength bytes). False past the end.
    bool readRecord(std::uint32_t recno, char* buf);
    /// Reads up to n records from first into buf; returns how many were read.
    std::uint32_t readRecords(std::uint32_t first, std::uint32_t n, char* buf);
    /// Up to n records from first, in place when the file is mapped, else read
    /// into buf; n becomes how many there are. Good until the next call. A
    /// pass over the whole file this way does not keep it all in memory.
    const char* viewRecords(std::uint32_t first, std::uint32_t& n, char* buf);
    /// Writes record recno.
    void writeRecord(std::uint32_t recno, const char* buf);
    /// The true count, read from the header in shared mode; the caller
    /// holds the append lock.
    std::uint32_t countForAppend();
    /// Appends a record after countForAppend's count; in shared mode the
    /// caller holds the append lock. Returns the new record number.
    std::uint32_t appendRecord(const char* buf);
    /// Takes back the last append (recno must be the last record) after its
    /// indexes could not be updated; in shared mode under the append lock.
    void undoAppend(std::uint32_t recno);
    /// Exclusive opens: counts a new last record whose bytes the caller writes
    /// later with writeRecord. Returns its number.
    std::uint32_t reserveAppend();
    /// Writes count and today's date into the header (and the end mark).
    void writeHeader();
    /// Flushes the header if appends left it behind (exclusive mode).
    void flush();
    /// flush, then has the table and memo written to the disk (fdatasync)
    /// when anything was written since the last time.
    void sync();
    /// Removes every record after count (pack).
    void truncate(std::uint32_t count);

    // Locks (never wait; always granted when exclusive).
    bool lockAppend();
    void unlockAppend();
    bool lockRecord(std::uint32_t recno);
    void unlockRecord(std::uint32_t recno);
    bool lockFile();
    void unlockFile();

    // Field values.
    Value decode(int field, const char* record) const;
    /// Encodes v into the record; memo fields write the .dbt. Raises
    /// EG_DATATYPE when v does not fit the field's type.
    void encode(int field, const Value& v, char* record);
    std::string readMemo(std::string_view blockText);

    /// Drops cached record data (another station may have changed it).
    void dropCache() { winCount_ = 0; }

private:
    bool parseHeader(std::string& why);
    std::uint32_t writeMemo(std::string_view oldBlockText, std::string_view text);

    std::string fileName_;
    std::string memoName_;
    os::Handle fd_ = os::kNoHandle;
    os::Handle dbt_ = os::kNoHandle;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool hasMemo_ = false;
    bool headerDirty_ = false;
    bool modified_ = false; // records written since the header's date
    bool unsynced_ = false; // written since the last sync
    bool memoUnsynced_ = false;
    std::uint8_t version_ = 3;
    std::uint32_t count_ = 0;
    std::uint32_t hdrLen_ = 0;
    std::uint32_t recLen_ = 0;
    std::vector<FieldDef> fields_;
    std::vector<std::uint32_t> offsets_;
    std::uint32_t memoBlock_ = 512;
    const TodayFunction* today_ = nullptr;

    // Exclusive opens keep a window of consecutive records in memory.
    std::vector<char> win_;
    std::uint32_t winFirst_ = 0;
    std::uint32_t winCount_ = 0;
    std::uint32_t lastRead_ = 0;
    std::vector<char> out_;
    // Exclusive opens also read through a map of the file as it was opened.
    const char* map_ = nullptr;
    const char* viewed_ = nullptr; // the last range viewRecords gave from the map
    std::uint64_t viewedLen_ = 0;
    std::uint64_t mapLen_ = 0;
    void remap();
    void unmap();
};

} // namespace xbase
