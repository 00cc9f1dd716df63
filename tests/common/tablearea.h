#pragma once
// An in-memory work area with the fields of one of the system's tables,
// indexed on its CODE, for tests of the code editors.

#include "data/tables.h"
#include "memarea.h"

namespace bp::test {

inline MemArea tableArea(TableId id) {
    const TableDef& def = tableDef(id);
    const int code = def.fieldIndex("CODE");
    return MemArea(def.alias, def.fields, [code](const MemArea& m) { return m.text(code); });
}

} // namespace bp::test
