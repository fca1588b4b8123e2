// Window 0: its frame, menus, toolbar and status bar; its pages come from app/Pages.h.
#pragma once

#include "app/Ids.h"
#include "common/Files.h"

#include <string>

// Tools take the commands 226 to 247; later entries of ToolList get no button and no
// command, so a tool never shares its number with the statement templates or the API export.
constexpr int FirstToolCommand = IDM_FIRST_TOOL;
constexpr int MaxTools = 22;

// An existing file that is not empty.
bool FileHasContent(const std::wstring& path);
// Whether one of the SAP GUI Scripting help files is there (program folder first).
bool ScriptingHelpAvailable();
