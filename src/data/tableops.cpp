// Table operations over the catalogue: creating tables and building their indexes.
#include "data/tables.h"
#include "xbase/text.h"

#include "xbase/error.h"
#include "xbase/format.h"

#include <filesystem>

namespace bp {

namespace {

// Drops spaces before upper-casing, so "indent + Indent2" and "INDENT+INDENT2" yield the same
// terms; other blank characters such as tabs are kept.
std::string upperNoBlanks(std::string_view s) {
    std::string out;
    for (const char c : s)
        if (c != ' ')
            out.push_back(c);
    return xbase::upper(out);
}

} // namespace

xbase::KeyFunction builtinKey(const std::string& expression, const xbase::WorkArea& area) {
    // A "+"-joined list of character fields, or DTOS(<date field>): the stored
    // bytes are the key (dates are stored as YYYYMMDD, blanks when empty).
    std::vector<int> parts;
    const std::string e = upperNoBlanks(expression);
    size_t pos = 0;
    // Uses <= so a trailing '+' still yields a final empty term. After the last term end ==
    // e.size(), so pos becomes size+1 and the loop stops. Example "DTOS(DATE)+TIME+NUMBER": the
    // terms are DATE (checked as 'D'), TIME and NUMBER (checked as 'C').
    while (pos <= e.size()) {
        size_t end = e.find('+', pos);
        if (end == std::string::npos)
            end = e.size();
        std::string term = e.substr(pos, end - pos);
        bool dtos = false;
        // Requires more than six characters, so a bare "DTOS()" is not unwrapped and is looked up
        // as a field name.
        if (term.size() > 6 && term.compare(0, 5, "DTOS(") == 0 && term.back() == ')') {
            term = term.substr(5, term.size() - 6);
            dtos = true;
        }
        const int idx = area.fieldIndex(term);
        if (idx < 0)
            return {};
        const char type = area.fields()[static_cast<size_t>(idx)].type;
        if (dtos ? type != 'D' : type != 'C')
            return {};
        parts.push_back(idx);
        pos = end + 1;
    }
    if (parts.empty())
        return {};
    // Captures the field indexes by value. The key is the stored bytes laid end to end, so the
    // WDATA key is 8+8+10 = 26 bytes and sorts by date, then time, then number.
    return [parts](const xbase::WorkArea& a, xbase::Value& out) {
        std::string key;
        for (const int p : parts)
            key.append(a.raw(p));
        out.setText(key);
    };
}

xbase::KeyFunction keyFunction(const xbase::Workspace& ws, const std::string& expression,
                               const xbase::WorkArea& area) {
    // An installed compiler takes precedence and its result is returned as it is; the built-in
    // keys are tried only when no compiler is installed.
    if (const xbase::KeyCompiler& compile = ws.keyCompiler())
        return compile(expression, area);
    if (xbase::KeyFunction f = builtinKey(expression, area))
        return f;
    xbase::ErrorRecord rec;
    rec.genCode = xbase::EG_SYNTAX;
    rec.subsystem = "DBFNTX";
    rec.description = "Key expression not supported without the expression compiler";
    rec.fileName = area.path();
    rec.operation = expression;
    xbase::raiseError(rec);
    // Reached only if the error handler returns; the caller then gets an empty key function.
    return {};
}

void createTable(const TableDef& def, const std::string& path) {
    // The work directory (".\WORK\") may not exist yet on a new station.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    xbase::Workspace::create(path, def.fields);
}

void buildIndex(const xbase::Workspace& ws, xbase::WorkArea& area, const std::string& indexPath,
                const std::string& expression) {
    // The key is resolved before the current indexes are cleared, so an unsupported expression
    // raises while the area still has its old indexes.
    xbase::KeyFunction key = keyFunction(ws, expression, area);
    area.clearIndexes();
    area.createIndex(indexPath, expression, std::move(key));
}

} // namespace bp
