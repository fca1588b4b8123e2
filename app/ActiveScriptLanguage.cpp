// TEMPORARY until the "Recorder" page provides ActiveScriptLanguage() (app/RecorderPage.h);
// then this file compiles to nothing and can go. Reads the ten language toggles.
#if !__has_include("app/RecorderPage.h")
#include "gui/Gui.h"
#include "scripts/LanguageTable.h"

#include <optional>

std::optional<ScriptLanguage> ActiveScriptLanguage() {
    for (const LanguageInfo& row : LanguageTable)
        if (gui::ControlExists(row.button) && gui::GetState(row.button) == 1) return row.language;
    return std::nullopt;
}
#endif
