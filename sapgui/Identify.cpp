// Flashing an object in SAP GUI and the identify worker that follows the mouse.
#include "autocom/AutoComHeld.h"
#include "sapgui/Reporter.h"
#include "sapgui/SapGui.h"

#include <objbase.h>

namespace {

// True when the object was highlighted (and the wait done).
bool Visualize(const std::wstring& id, int32_t delayMs, uint8_t isNwbc) {
    AutoComHeld root(AutoCom_GetObject(isNwbc ? L"SAPGUISERVER" : L"SAPGUI", L"", 1));
    if (!root) return false;
    AutoComHeld engine = root.Object(L"GetScriptingEngine()");
    if (!engine) return false;
    AutoComHeld object = engine.Object(L"FindById('" + EscapeQuotedArgument(id) + L"')");
    if (!object || object->GetIntegerProperty(L"Visualize(1)") != -1) return false;
    if (delayMs > 0) Sleep(static_cast<DWORD>(delayMs));
    object->GetIntegerProperty(L"Visualize(0)");
    return true;
}

// Pause of a pass that did not flash, so a worker without SAP GUI does not
// flood the main window with updates.
const DWORD kIdlePassMs = 50;

} // namespace

void VisualizeObject(const std::wstring& id, int32_t delayMs, uint8_t isNwbc) { Visualize(id, delayMs, isNwbc); }

size_t FindHitPosition(const std::vector<ScriptingObject>& list, const std::wstring& windowId, long x, long y,
                       size_t previous) {
    size_t hit = previous;
    for (size_t p = 0; p < list.size(); ++p) {
        const ScriptingObject& r = list[p];
        if (r.Id.compare(0, windowId.size(), windowId) != 0) continue;
        long long left = r.ScreenLeft, top = r.ScreenTop;
        if (left < x && x < left + r.Width && top < y && y < top + r.Height) hit = p;
    }
    return hit;
}

void IdentifyUnderCursorThread(std::wstring windowId, const std::atomic<bool>* cancel) {
    // This thread binds its own objects.
    HRESULT init = CoInitialize(nullptr);
    size_t position = 0;
    while (Reporter().IdentifyActive() && !(cancel && cancel->load())) {
        POINT cursor;
        bool flashed = false;
        if (GetCursorPos(&cursor)) {
            position = FindHitPosition(ObjectList, windowId, cursor.x, cursor.y, position);
            if (position < ObjectList.size()) {
                const ScriptingObject record = ObjectList[position];
                Reporter().ShowIdentified(record);
                flashed = Visualize(record.Id, 512, record.IsNwbc);
            }
        }
        if (!flashed) Sleep(kIdlePassMs);
    }
    if (SUCCEEDED(init)) CoUninitialize();
}
