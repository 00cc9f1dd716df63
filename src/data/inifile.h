#pragma once
// A settings file read and written the way the Windows private-profile calls
// do: one key at a time, sections and keys matched without regard to case,
// values changed in place without disturbing the rest of the file.

#include <string>
#include <string_view>
#include <vector>

namespace bp {

/// The parsed text of a settings file. Lines are kept exactly as read, so that
/// serialising an unchanged document gives back the same bytes.
///
/// Reading rules: blanks around section names, keys and values are ignored;
/// a value enclosed in matching single or double quotes loses them; the first
/// section of a name and the first key of a name in it win; lines before any
/// section, lines without "=" and lines starting with ";" hold no key; CRLF,
/// LF and lone CR all end a line.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view bytes);

    /// The value of a key, or `def` when the section or key is missing.
    std::string read(std::string_view section, std::string_view key, std::string_view def) const;
    /// True when the key exists (even with an empty value).
    bool has(std::string_view section, std::string_view key) const;

    /// Sets a key: an existing line is replaced in place; a missing key is
    /// added after the last line of its section; a missing section is added at
    /// the end. New lines take the file's line-end style (CRLF for a new file).
    /// False when nothing changed.
    bool write(std::string_view section, std::string_view key, std::string_view value);

    std::string bytes() const;
    bool empty() const { return lines_.empty(); }

private:
    struct Line {
        std::string text; // without line end
        std::string eol;  // "\r\n", "\n", "\r" or "" on a last line without one
    };
    // Index of the first line of the first section named `section` (its
    // header line), or -1.
    int findSection(std::string_view section) const;
    // Index of the key's line inside the section starting at `header`, or -1.
    int findKey(int header, std::string_view key) const;
    int sectionEnd(int header) const; // one past its last line
    std::string newline() const;

    std::vector<Line> lines_;
};

/// A settings file on disk. Every call reads the file afresh (another
/// workstation may have changed it); every write replaces the file
/// atomically (a temporary file renamed over it), so that a crash never
/// leaves half a file.
class IniFile {
public:
    /// `path` is a path on this machine; ".ini" is appended when the file
    /// name contains no dot.
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }
    bool exists() const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    /// False when the file could not be written.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);

    /// The whole document, for reading or writing many keys at once.
    IniDocument load() const;
    /// Writes the document if its bytes differ from the file (or the file is
    /// missing). False when the file could not be written.
    bool save(const IniDocument& doc);

    static std::string withIniExtension(std::string path);

private:
    std::string path_;
};

} // namespace bp
