// The shell's side of the standard code: reads the language toggles, the
// session chooser and the Customizing options at the moment of the call and
// hands plain values to the builder in scripts/.
#pragma once

#include "sapgui/Inspect.h"
#include "scripts/StandardCode.h"

#include <string>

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

// The active language and the three options, without the session.
StandardCodeInputs ReadStandardCodeOptions();

// The header for the active language and the session chosen in the session
// chooser, asking SAP GUI for the indices; "" when no language is active.
std::wstring BuildScriptHeader();
// CR LF CR LF and the footer of the active language.
std::wstring BuildScriptFooter();
