// Window 0: its frame, menus, toolbar, status bar and the order in which its pages are made.
#pragma once

#include "app/Ids.h"
#include "common/Files.h"

#include <string>

// Tools take the commands 226 to 247; later entries of ToolList get no button and no
// command, so a tool never shares its number with the statement templates or the API export.
constexpr int FirstToolCommand = IDM_FIRST_TOOL;
constexpr int MaxTools = 22;

// The page builders, called in this order while panel 153 takes new pages. Each adds
// its own tab. A page whose builder is not part of the program yet is left out, and
// the later pages move up one tab.
struct MainWindowPageBuilders {
    void (*analyzer)();
    void (*recorder)();     // only when "Recorder.exe" lies in the program folder
    void (*scriptingApi)(); // only when ApiList is not empty
    void (*composer)();
    void (*comparator)();
    void (*dumpState)();
    void (*customizing)();
    void (*notes)();
};
extern MainWindowPageBuilders PageBuilders;

// An existing file that is not empty.
bool FileHasContent(const std::wstring& path);
// Whether one of the SAP GUI Scripting help files is there (program folder first).
bool ScriptingHelpAvailable();
