// xbtool dump TABLE: the structure and every row, deleted rows marked.
#include "command.h"

#include <cctype>
#include <iomanip>

namespace {

// Drops a trailing ".dbf" in any letter case, only when a name precedes it: "DATA.DBF" becomes
// "DATA", while ".dbf" alone (size 4) stays as it is.
std::string stripExt(std::string p) {
    if (p.size() > 4) {
        std::string e = p.substr(p.size() - 4);
        for (char& c : e)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e == ".dbf")
            p.resize(p.size() - 4);
    }
    return p;
}

int dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: xbtool dump TABLE\n";
        // Exit codes: 2 for wrong usage, 1 when the table cannot be opened, 0 after a full dump.
        return 2;
    }
    xbase::Workspace ws;
    // Opened shared under the alias "DUMP"; any null result is reported as exclusive use.
    xbase::WorkArea* a = ws.use(stripExt(args[0]), "DUMP", xbase::OpenMode::Shared);
    if (!a) {
        err << "xbtool: " << args[0] << " is in exclusive use\n";
        return 1;
    }
    const auto& fields = a->fields();
    out << "Table: " << a->path() << "\n";
    out << "Records: " << a->recCount() << "\n";
    out << "Fields: " << fields.size() << "\n";
    // One line per field: 1-based number, name left-aligned in 10 columns, type letter, width in 6
    // and decimals in 3.
    for (std::size_t i = 0; i < fields.size(); ++i)
        out << std::setw(4) << i + 1 << "  " << std::left << std::setw(10) << fields[i].name
            << std::right << ' ' << fields[i].type << std::setw(6) << fields[i].width
            << std::setw(3) << fields[i].decimals << "\n";
    out << "Rows (* = marked deleted):\n";
    // Deleted rows are not skipped; they carry the "*" flag next to their record number.
    for (a->goTop(); !a->eof(); a->skip()) {
        out << std::setw(8) << a->recNo() << (a->deleted() ? " * " : "   ");
        for (int f = 0; f < a->fieldCount(); ++f) {
            if (f)
                out << '|';
            // Memo text is escaped so that CR and LF print as literal \r and \n and each row stays
            // on one output line; other fields print their raw stored text unchanged.
            if (fields[std::size_t(f)].type == 'M') {
                const std::string memo = a->get(f).str();
                for (char c : memo) {
                    if (c == '\r')
                        out << "\\r";
                    else if (c == '\n')
                        out << "\\n";
                    else
                        out << c;
                }
            } else {
                out << a->raw(f);
            }
        }
        out << "\n";
    }
    return 0;
}

} // namespace

XBTOOL_COMMAND(dump, "dump TABLE", "prints the structure and the rows of TABLE (.dbf)", dump);
