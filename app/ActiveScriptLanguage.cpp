// TEMPORARY until the "Recorder" page provides ActiveScriptLanguage() (app/RecorderPage.h):
// the integrator removes this file then. Reads the ten language toggles the same way.
#include "gui/Gui.h"
#include "scripts/LanguageTable.h"

#include <optional>

std::optional<ScriptLanguage> ActiveScriptLanguage() {
    for (const LanguageInfo& row : LanguageTable)
        if (gui::ControlExists(row.button) && gui::GetState(row.button) == 1) return row.language;
    return std::nullopt;
}
