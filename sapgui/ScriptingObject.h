// The scanned scripting objects of SAP GUI and the texts made from them.
//
// ObjectList holds one record per scripting object in tree order: per window
// the window's own record first, then its elements depth first. Only the scan
// writes it; every reader walks it with an index of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptingObject {
    int32_t Num = 0; // 1-based position in ObjectList
    std::wstring SystemName;
    std::wstring SessionNumber; // decimal text
    std::wstring Client;
    std::wstring User;
    std::wstring Id;
    std::wstring Text; // "" for "GuiShell" and subtype "TextEdit"
    std::wstring Type;
    int32_t TypeAsNumber = 0; // 21: a main window
    std::wstring SubType;
    std::wstring Name;
    int32_t ScreenLeft = 0;
    int32_t ScreenTop = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t Handle = 0;
    std::wstring Tooltip;
    std::wstring DefaultTooltip;
    std::wstring IconName;
    std::wstring Key;
    int32_t Changeable = 0;    // -1 true, 0 false
    int32_t ContainerType = 0; // -1 true, 0 false
    uint8_t IsNwbc = 0;        // 1: reached through "SAPGUISERVER"
    int32_t Level = 0;         // 0 for a window
    std::wstring ParentId;     // "root" for a window
    int32_t ScreenNumber = 0;
    std::wstring Program;
};

extern std::vector<ScriptingObject> ObjectList;

// "<id> = <system>(<session>)", plus " (NWBC)" for an NWBC window.
std::wstring SessionEntryText(const ScriptingObject& record);
// "<id> = <system>(<session>) <program> <screen>".
std::wstring ScreenEntryText(const ScriptingObject& record);
// The tree item text: the full id for a window, else the id behind its
// parent's id and the "/" that follows it.
std::wstring TreeItemText(const ScriptingObject& record);
// "<type> (<number>)" plus " - SubType: <subtype>" when there is one.
std::wstring TypeFieldText(const ScriptingObject& record);
// "1234 ($4D2)": decimal, then the sign-extended value in upper-case hex.
std::wstring HandleFieldText(int32_t handle);
// "/" + fields 2 to lastField + 1 of the id split at "/" (missing fields empty).
std::wstring IdPathOf(const std::wstring& id, size_t lastField);
// "/" + fields 2 to 5 of the id split at "/": the id of the object's window.
std::wstring WindowIdOf(const std::wstring& id);
// Lower case, as the search compares (whole UTF-16 range).
std::wstring LowerText(const std::wstring& text);
// True when the lower-cased Id, Text, Type, Name, Tooltip or DefaultTooltip
// contains `lowered` (already lower case).
bool RecordMatches(const ScriptingObject& record, const std::wstring& lowered);
// The first record at or after 0-based position `from` that matches; -1 when none.
int FindRecord(const std::vector<ScriptingObject>& list, const std::wstring& lowered, size_t from);
// The text for the inside of a quoted command argument: every "'" and "$"
// written as its "$00XX" escape, so the text reaches the member unchanged.
std::wstring EscapeQuotedArgument(const std::wstring& text);
