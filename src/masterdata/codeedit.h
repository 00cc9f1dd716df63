#pragma once
// The shared pattern of the code-table editors: load the row (or a blank one
// when adding), edit values, and store them under the record lock afterwards.
// No widgets; the dialogs in screens/ bind to this.

#include "xbase/text.h"
#include "xbase/value.h"
#include "xbase/workspace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bp {

class Clock;

/// One entry line of an editor.
struct EditorField {
    enum Kind { Code, Name, Text, Number };
    const char* name;  // table field
    const char* label; // UTF-8; empty: a second line under the previous label
    Kind kind;
};

/// Everything that differs between the code editors.
struct EditorSpec {
    int table;              // table number of the code-table browser
    const char* functionId; // "CEDIT01" ...
    const char* alias;
    const char* addTitle;  // UTF-8
    const char* editTitle; // UTF-8
    std::vector<EditorField> fields;
    bool hasLink; // LINK is written blank on every store
};

/// The editor of a table number 1, 2, 4, 5 or 6; nullptr otherwise.
const EditorSpec* editorSpec(int table);

/// Value of a field by name on the current row (blank when absent).
xbase::Value fieldValue(const xbase::WorkArea& area, std::string_view name);

/// Named values to write into a row.
using FieldValues = std::vector<std::pair<std::string, xbase::Value>>;

/// Appends (adding) or rewrites (editing) the row: append waiting until granted,
/// or lock the remembered record waiting until granted (pausing on `clock`);
/// write the values and LINK blank when the table has it; commit; release all
/// locks. The area is left on the written row.
void storeRow(xbase::WorkArea& area, const Clock& clock, bool adding, std::uint32_t recNo,
              const FieldValues& values);

/// The duplicate-code check of the code field: (code on entry, typed code) ->
/// true when the code may be kept. The browser supplies the real one.
using CodeCheck = std::function<bool(const std::string& oldCode, const std::string& newCode)>;

/// The user editor offers the password and rights buttons only when it edits
/// an existing row and the logged-in user's level for the user table
/// (position 6 of the rights string) is 6.
bool userEditorOffersAuthority(bool adding, std::string_view trustee);

/// State of one open code editor (CEDIT01, 02, 04, 05, 06).
class CodeEditor final {
public:
    /// Opening: remembers the record, moves past the last row when adding, and
    /// loads the edit values (text without trailing blanks).
    CodeEditor(xbase::WorkArea& area, const EditorSpec& spec, bool adding);

    const EditorSpec& spec() const { return spec_; }
    bool adding() const { return adding_; }
    const char* title() const { return adding_ ? spec_.addTitle : spec_.editTitle; }
    /// Code the row had on entry (blank for a new row).
    const std::string& codeOnEntry() const { return chk_; }

    const xbase::Value& value(int i) const { return values_[i]; }
    void setValue(int i, xbase::Value v) { values_[i] = std::move(v); }
    /// Width of field i in the table (entry length limit), 0 when unknown.
    int width(int i) const;
    /// Decimals of numeric field i in the table.
    int decimals(int i) const;

    /// Leaving the code entry: refuses an empty code, then asks the check.
    bool codeAcceptable(const CodeCheck& check) const;
    /// Leaving the name entry: refuses an empty name.
    bool nameAcceptable() const;

    /// Save closes the dialog: with an empty code it stores nothing; otherwise
    /// the entry being left must pass its check first, so that a duplicate
    /// code or an empty name is never stored.
    bool saveNeedsCheck() const;

    /// After the dialog closed: stores when saved with a non-empty code and
    /// returns true; otherwise goes back to the remembered record, false. The
    /// wait for the row's lock pauses on `clock`.
    bool finish(bool saved, const Clock& clock);

private:
    int indexOf(EditorField::Kind kind) const;

    xbase::WorkArea& area_;
    const EditorSpec& spec_;
    bool adding_;
    std::uint32_t recNo_ = 0;
    std::string chk_;
    std::vector<xbase::Value> values_;
};

} // namespace bp
