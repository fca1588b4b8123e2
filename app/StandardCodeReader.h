// The shell's side of the standard code: reads the language toggles, the
// session chooser and the Customizing options at the moment of the call and
// hands plain values to the builder in scripts/.
#pragma once

#include "sapgui/Inspect.h"
#include "scripts/StandardCode.h"

#include <optional>
#include <string>

#include "app/RecorderPage.h"

// The connection and session lookups of SAP GUI access. Each call binds its
// own root on the calling thread, so the playback worker may use it.
class SapGuiIndexLookup final : public SessionIndexLookup {
public:
    std::wstring ConnectionIndex(const std::wstring& path, bool nwbc) override {
        return GetConnectionIndex(path, nwbc ? 1 : 0);
    }
    std::wstring SessionIndex(const std::wstring& path, bool nwbc) override {
        return GetSessionIndex(path, nwbc ? 1 : 0);
    }
};

// The language and the three options of the Customizing page, without the session.
StandardCodeInputs ReadStandardCodeOptions(std::optional<ScriptLanguage> language);
// The header for the session chosen in the session chooser, asking SAP GUI
// for the indices; "" without a language.
std::wstring BuildScriptHeaderFor(std::optional<ScriptLanguage> language);
// CR LF CR LF and the footer lines.
std::wstring BuildScriptFooterFor(std::optional<ScriptLanguage> language);

// Both for the language active now.
inline std::wstring BuildScriptHeader() { return BuildScriptHeaderFor(ActiveScriptLanguage()); }
inline std::wstring BuildScriptFooter() { return BuildScriptFooterFor(ActiveScriptLanguage()); }
