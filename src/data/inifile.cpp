/*
 * Keeps a settings file as a list of lines, each with its exact line end, so that unchanged text
 * serialises back byte for byte. Lookups scan header lines for the first section of a name, then
 * the lines up to the next header for the first key, comparing both with ASCII case folding. Edits
 * change or insert single lines and leave every other line as read. IniFile reads the whole file
 * on each load; save writes only when the bytes differ, through a temporary file renamed over the
 * old one.
 */
#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace bp {

namespace {

// Only space and tab count as blanks. CR and LF never reach a line's text, because the constructor
// splits lines on them.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folding covers ASCII only, so bytes outside A-Z, including code page 874 letters, must match
// exactly.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The section name of a header line, or false when the line is no header.
bool sectionName(std::string_view line, std::string_view& name) {
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    line.remove_prefix(1);
    // The last ']' closes the name, so "[a]b]" gives a]b and "[Data] ; note" gives Data. A header
    // with no ']' uses the rest of the line, so "[Data" still names Data.
    const auto close = line.rfind(']');
    if (close != std::string_view::npos)
        line = line.substr(0, close);
    name = trim(line);
    return true;
}

// Key and raw value of a key line, or false when the line holds no key.
bool keyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    line = trim(line);
    // A ';' marks a comment only at the start of the trimmed line; a ';' later in a value stays
    // part of the value.
    if (line.empty() || line.front() == ';')
        return false;
    // The first '=' splits the line, so a value may contain more of them: "a=b=c" gives key a and
    // value b=c. A line such as "=x" has an empty key and is skipped.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(line.substr(0, eq));
    if (key.empty())
        return false;
    value = trim(line.substr(eq + 1));
    return true;
}

std::string_view unquote(std::string_view v) {
    // Quotes are removed only as a matching pair: "x" in double quotes gives x, while a lone quote
    // or 'x" stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool readWhole(const std::string& path, std::string& out) {
    // Binary mode keeps CR bytes, so the document sees the file's own line ends. The result is
    // false when the file cannot be opened (out is then untouched) or when a read fails.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Replaces `path` by `data` all at once: the old file stays whole until the
// new one is complete on disk, and a write that cannot complete leaves no
// temporary file behind. A symbolic link is written through, not replaced;
// the file keeps its permissions.
bool replaceFile(const std::string& path, const std::string& data) {
    const QString name = QFile::decodeName(path.c_str());
    const QFileInfo info(name);
    // A read-only file stays untouched, even for root.
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // An existing file must be writable by this process and carry at least one write permission
    // bit. Otherwise nothing is written and the result is false.
    if (info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite)))
        return false;
    // QSaveFile writes into a temporary file and renames it over the target only in commit().
    QSaveFile file(name);
    // Unbuffered: a failing write is seen at the write itself. A buffered one
    // would fail only in the flush of commit(), which commit() does not check.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const auto size = static_cast<qint64>(data.size());
    // A short write counts as a failure, and so does any error state. cancelWriting makes sure the
    // temporary file is discarded rather than renamed.
    if (file.write(data.data(), size) != size || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false; // the temporary goes with `file`
    }
    // The rename decides success; up to this point the old file is intact.
    return file.commit();
}

} // namespace

IniDocument::IniDocument(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Each line keeps its own terminator: a, CRLF, b gives {a, CRLF} and {b, empty}; a
        // followed by LF gives only {a, LF}, with no empty line after it. Empty input gives no
        // lines at all.
        const size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines_.push_back({std::string(bytes.substr(pos)), {}});
            break;
        }
        size_t next = end + 1;
        // CR followed by LF is one line end. LF followed by CR is two line ends, with an empty
        // line between them.
        if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n')
            ++next;
        lines_.push_back({std::string(bytes.substr(pos, end - pos)),
                          std::string(bytes.substr(end, next - end))});
        pos = next;
    }
}

int IniDocument::findSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        // Only header lines are tested, so keys above the first header never hide a section, and
        // the first header with the name wins.
        if (sectionName(lines_[i].text, name) && sameName(name, trim(section)))
            return static_cast<int>(i);
    }
    return -1;
}

int IniDocument::sectionEnd(int header) const {
    size_t i = static_cast<size_t>(header) + 1;
    std::string_view name;
    // A section runs up to the next header line or to the end of the document.
    while (i < lines_.size() && !sectionName(lines_[i].text, name))
        ++i;
    return static_cast<int>(i);
}

int IniDocument::findKey(int header, std::string_view key) const {
    const int end = sectionEnd(header);
    // The scan starts after the header, so keys above the first section are never found.
    for (int i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (keyLine(lines_[static_cast<size_t>(i)].text, k, v) && sameName(k, trim(key)))
            return i;
    }
    return -1;
}

std::string IniDocument::read(std::string_view section, std::string_view key,
                              std::string_view def) const {
    const int h = findSection(section);
    const int k = h < 0 ? -1 : findKey(h, key);
    if (k < 0)
        return std::string(def);
    std::string_view name, value;
    // k came from findKey, so keyLine succeeds again here and yields the raw value, which is
    // returned without its quotes.
    keyLine(lines_[static_cast<size_t>(k)].text, name, value);
    return std::string(unquote(value));
}

bool IniDocument::has(std::string_view section, std::string_view key) const {
    const int h = findSection(section);
    return h >= 0 && findKey(h, key) >= 0;
}

std::string IniDocument::newline() const {
    // The first terminated line sets the style. A document that is empty, or holds only one
    // unterminated line, gets CRLF.
    for (const auto& l : lines_)
        if (!l.eol.empty())
            return l.eol;
    return "\r\n";
}

bool IniDocument::write(std::string_view section, std::string_view key, std::string_view value) {
    section = trim(section);
    key = trim(key);
    const std::string nl = newline();
    const int h = findSection(section);
    if (h < 0) {
        // A missing section goes at the end. The last line first gets a line end if it has none,
        // then a blank separator line unless it is already blank. For [A], LF, x=1 with no final
        // LF, writing B/k=v gives [A], x=1, a blank line, [B] and k=v, each ended by LF.
        if (!lines_.empty()) {
            if (lines_.back().eol.empty())
                lines_.back().eol = nl;
            if (!trim(lines_.back().text).empty())
                lines_.push_back({{}, nl});
        }
        lines_.push_back({"[" + std::string(section) + "]", nl});
        lines_.push_back({std::string(key) + "=" + std::string(value), nl});
        return true;
    }
    const int k = findKey(h, key);
    if (k >= 0) {
        auto& line = lines_[static_cast<size_t>(k)];
        std::string_view oldKey, oldValue;
        keyLine(line.text, oldKey, oldValue);
        // The key keeps its old spelling and case, while the blanks around '=' and any quotes are
        // dropped. The result is false only when this new text equals the old line exactly.
        std::string text = std::string(oldKey) + "=" + std::string(value);
        if (text == line.text)
            return false;
        line.text = std::move(text);
        return true;
    }
    // After the section's last non-blank line.
    int at = sectionEnd(h);
    // Trailing blank lines stay below the new key, which keeps the gap before the next section.
    // The loop stops at the header at the latest, so prev is always a line of this section.
    while (at - 1 > h && trim(lines_[static_cast<size_t>(at - 1)].text).empty())
        --at;
    auto& prev = lines_[static_cast<size_t>(at - 1)];
    // An unterminated last line gets a line end first, so the new key does not run into it.
    if (prev.eol.empty())
        prev.eol = nl;
    lines_.insert(lines_.begin() + at, {std::string(key) + "=" + std::string(value), nl});
    return true;
}

std::string IniDocument::bytes() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

IniFile::IniFile(std::string path) : path_(withIniExtension(std::move(path))) {}

std::string IniFile::withIniExtension(std::string path) {
    // Only the part after the last '/' or '\' is checked, so conf.d/bp becomes conf.d/bp.ini while
    // bp.cfg stays as it is. An empty path, or one ending in a separator, gets nothing added.
    const auto slash = path.find_last_of("/\\");
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) == std::string::npos && name < path.size())
        path += ".ini";
    return path;
}

bool IniFile::exists() const {
    // True only for a regular file (links are followed), so a directory of the same name does not
    // count.
    return QFileInfo(QFile::decodeName(path_.c_str())).isFile();
}

IniDocument IniFile::load() const {
    std::string bytes;
    // A missing or unreadable file gives an empty document, so every read from it returns its
    // default.
    if (!readWhole(path_, bytes))
        return {};
    return IniDocument(bytes);
}

bool IniFile::save(const IniDocument& doc) {
    std::string current;
    const std::string data = doc.bytes();
    // When the disk already holds the same bytes there is nothing to write, and this counts as
    // success. A failed read falls through to a full write.
    if (exists() && readWhole(path_, current) && current == data)
        return true;
    return replaceFile(path_, data);
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    return load().read(section, key, def);
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    IniDocument doc = load();
    // When nothing changed and the file exists, no write happens. A missing file is created even
    // when write reports no change.
    if (!doc.write(section, key, value) && exists())
        return true;
    return save(doc);
}

} // namespace bp
