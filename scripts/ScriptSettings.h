// What running and editing scripts take from the shell's settings. The shell
// fills it when a worker or command starts; nothing here reads a setting itself.
#pragma once

#include "scripts/LanguageTable.h"

#include <string>

struct ScriptSettings {
    // Per language, in the order of ScriptLanguage: the host program its host
    // setting names ("" for languages run otherwise) and its external editor.
    std::wstring host[ScriptLanguageCount];
    std::wstring editor[ScriptLanguageCount];
    unsigned codePage = 0;    // of 8-bit script files
    std::wstring amsiDllPath; // the antimalware library
    int amsiAcceptedRiskLevel = 0;
    std::wstring programFolder; // with its trailing backslash

    const std::wstring& Host(ScriptLanguage language) const { return host[static_cast<std::size_t>(language)]; }
    const std::wstring& Editor(ScriptLanguage language) const { return editor[static_cast<std::size_t>(language)]; }
};
