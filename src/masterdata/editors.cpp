/*
 * Keeps one editor callback per table number in a seven-slot array indexed directly by number,
 * with slot 0 unused. set replaces a slot and hands back the old callback, and run calls the
 * table's callback or shows a not-available box.
 */
#include "masterdata/editors.h"

#include "masterdata/codebrowser.h"
#include "platform/cp874.h"
#include "platform/prompts.h"

namespace bp {

CodeEditorFunction CodeEditors::set(int table, CodeEditorFunction editor) {
    // Numbers outside 1..6 install nothing and return an empty function.
    if (table < 1 || table >= static_cast<int>(editors_.size()))
        return {};
    auto& slot = editors_[static_cast<std::size_t>(table)];
    CodeEditorFunction previous = std::move(slot);
    slot = std::move(editor);
    return previous;
}

bool CodeEditors::has(int table) const {
    return table >= 1 && table < static_cast<int>(editors_.size()) &&
           static_cast<bool>(editors_[static_cast<std::size_t>(table)]);
}

void CodeEditors::run(CodeEditContext& context) const {
    if (has(context.table)) {
        editors_[static_cast<std::size_t>(context.table)](context);
        return;
    }
    const CodeTable* t = codeTableInfo(context.table);
    context.prompts.info(t ? t->title : std::string(), cp874("หน้าจอแก้ไขข้อมูลนี้ยังไม่พร้อมใช้งาน"));
}

} // namespace bp
