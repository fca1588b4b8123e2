// SAP GUI access: the running object table, the hierarchy scan into
// ObjectList, the scripting engine version, flashing an object and the
// identify worker. SAP GUI is reached only through AutoCom command strings;
// every object obtained is released on every path.
#pragma once

#include "autocom/AutoCom.h"
#include "sapgui/ScriptingObject.h"

#include <atomic>
#include <cstdint>
#include <string>

// ---- Running object table ---------------------------------------------------
// Entries whose display name equals `name` without regard to case; 0 when the
// table cannot be read.
int32_t CountRotEntries(const std::wstring& name);
// Every display name followed by CR LF, in enumeration order; "" when the
// table cannot be read or is empty.
std::wstring ListRotEntries();
// The object of the instance-th (from 1) matching entry, or null.
AutoComObject* GetRotObject(const std::wstring& name, int32_t instance);

// ---- Hierarchy scan -----------------------------------------------------------
// Moves once per collected child element, through 0..250 again and again.
extern std::atomic<int> ScanProgressCounter;
// Rebuilds ObjectList from "SAPGUI" and the first "SAPGUISERVER", reports the
// entries found as status fields 2 and 3 and leaves the progress at 0 (through
// the Reporter). Main thread only, and never while an identify worker runs.
void ScanSapGuiHierarchy();
// Appends the record of `object` and, depth first, of everything below it.
// Does not take over `object`.
void CollectObjectTree(AutoComObject* object, const std::wstring& systemName, const std::wstring& sessionNumber,
                       const std::wstring& client, const std::wstring& user, uint8_t isNwbc, int32_t level,
                       const std::wstring& parentId, int32_t screenNumber, const std::wstring& program);
// "Version <major>.<minor>" of the first reachable engine; "" when none.
std::wstring GetScriptingVersion();

// ---- Identify and flash ---------------------------------------------------------
// Highlights the object for delayMs milliseconds (nothing when it cannot).
void VisualizeObject(const std::wstring& id, int32_t delayMs, uint8_t isNwbc);
// The position of the last record of `list` that lies in the window `windowId`
// and holds (x, y) strictly inside its rectangle; `previous` when none does.
size_t FindHitPosition(const std::vector<ScriptingObject>& list, const std::wstring& windowId, long x, long y,
                       size_t previous);
// The identify worker's body: pass after pass, while the Reporter says identify
// mode is on (and `cancel`, when given, stays false), has the innermost scanned
// object of the window under the cursor shown and flashes it. Works on its
// own copy of the window id and its own list position.
void IdentifyUnderCursorThread(std::wstring windowId, const std::atomic<bool>* cancel = nullptr);
