#pragma once
// An in-memory work area with the fields of one of the system's tables,
// indexed on its CODE, for tests of the code editors.

#include "data/tables.h"
#include "memarea.h"

#include <string>

namespace bp::test {

inline MemArea tableArea(TableId id) {
    const TableDef& def = tableDef(id);
    const int code = def.fieldIndex("CODE");
    return MemArea(def.alias, def.fields, [code](const MemArea& m) { return m.text(code); });
}

/// A field of the current row as stored, without its trailing blanks.
inline std::string cell(const MemArea& a, const char* name) {
    std::string s(a.raw(a.fieldIndex(name)));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

} // namespace bp::test
