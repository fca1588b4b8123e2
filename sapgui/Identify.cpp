// Flashing an object in SAP GUI and the identify worker that follows the mouse.
#include "gui/Gui.h"
#include "sapgui/SapGui.h"

#include <objbase.h>

namespace {

// True when the object was highlighted (and the wait done).
bool Visualize(const std::wstring& id, int32_t delayMs, uint8_t isNwbc) {
    AutoComObject* root = AutoCom_GetObject(isNwbc ? L"SAPGUISERVER" : L"SAPGUI", L"", 1);
    if (!root) return false;
    AutoComObject* engine =
        static_cast<AutoComObject*>(root->GetObjectProperty(L"GetScriptingEngine()", nullptr, VT_DISPATCH));
    if (!engine) {
        root->Release();
        return false;
    }
    const std::wstring command = L"FindById('" + EscapeQuotedArgument(id) + L"')";
    AutoComObject* object =
        static_cast<AutoComObject*>(engine->GetObjectProperty(command.c_str(), nullptr, VT_DISPATCH));
    bool shown = false;
    if (object) {
        if (object->GetIntegerProperty(L"Visualize(1)") == -1) {
            shown = true;
            if (delayMs > 0) Sleep(static_cast<DWORD>(delayMs));
            object->GetIntegerProperty(L"Visualize(0)");
        }
        object->Release();
    }
    engine->Release();
    root->Release();
    return shown;
}

void ShowRecord(const ScriptingObject& r) {
    gui::SetState(61, r.Num - 1);
    gui::SetText(73, r.Id);
    gui::SetText(76, r.Text);
    gui::SetText(78, TypeFieldText(r));
    gui::SetText(80, r.Name);
    gui::SetText(82, std::to_wstring(r.ScreenLeft));
    gui::SetText(84, std::to_wstring(r.ScreenTop));
    gui::SetText(86, std::to_wstring(r.Left));
    gui::SetText(88, std::to_wstring(r.Top));
    gui::SetText(90, std::to_wstring(r.Height));
    gui::SetText(92, std::to_wstring(r.Width));
    gui::SetText(94, std::to_wstring(r.Handle));
    gui::SetText(96, r.Tooltip);
    gui::SetText(98, r.DefaultTooltip);
    gui::SetText(100, r.IconName);
    gui::SetText(102, r.Key);
    gui::SetState(103, r.Changeable != 0 ? 1 : 0);
    gui::SetState(104, r.ContainerType != 0 ? 1 : 0);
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
    while (gui::GetState(54) != 0 && !(cancel && cancel->load())) {
        POINT cursor;
        bool flashed = false;
        if (GetCursorPos(&cursor)) {
            position = FindHitPosition(ObjectList, windowId, cursor.x, cursor.y, position);
            if (position < ObjectList.size()) {
                const ScriptingObject record = ObjectList[position];
                ShowRecord(record);
                flashed = Visualize(record.Id, 512, record.IsNwbc);
            }
        }
        if (!flashed) Sleep(kIdlePassMs);
    }
    if (SUCCEEDED(init)) CoUninitialize();
}
