// Direct reads of the running object table.
#include "sapgui/SapGui.h"

#include <objbase.h>

#include <functional>

namespace {

std::wstring Upper(const wchar_t* text) {
    std::wstring upper = text ? text : L"";
    if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

// Walks the table; `visit` sees each readable entry and returns false to stop.
// COM is initialised and uninitialised here in a pair, on every path.
void WalkRot(const std::function<bool(IRunningObjectTable*, IMoniker*, const wchar_t*)>& visit) {
    HRESULT init = CoInitialize(nullptr);
    IRunningObjectTable* table = nullptr;
    if (SUCCEEDED(GetRunningObjectTable(0, &table)) && table) {
        IEnumMoniker* monikers = nullptr;
        if (SUCCEEDED(table->EnumRunning(&monikers)) && monikers) {
            monikers->Reset();
            IMoniker* moniker = nullptr;
            bool go = true;
            while (go && monikers->Next(1, &moniker, nullptr) == S_OK) {
                if (!moniker) continue;
                IBindCtx* context = nullptr;
                if (SUCCEEDED(CreateBindCtx(0, &context)) && context) {
                    LPOLESTR name = nullptr;
                    if (SUCCEEDED(moniker->GetDisplayName(context, nullptr, &name)) && name) {
                        go = visit(table, moniker, name);
                        CoTaskMemFree(name);
                    }
                    context->Release();
                }
                moniker->Release();
                moniker = nullptr;
            }
            monikers->Release();
        }
        table->Release();
    }
    // CoInitialize failing with RPC_E_CHANGED_MODE added no reference to give back.
    if (SUCCEEDED(init)) CoUninitialize();
}

} // namespace

int32_t CountRotEntries(const std::wstring& name) {
    const std::wstring wanted = Upper(name.c_str());
    int32_t count = 0;
    WalkRot([&](IRunningObjectTable*, IMoniker*, const wchar_t* display) {
        if (Upper(display) == wanted) ++count;
        return true;
    });
    return count;
}

std::wstring ListRotEntries() {
    std::wstring list;
    WalkRot([&](IRunningObjectTable*, IMoniker*, const wchar_t* display) {
        list += display;
        list += L"\r\n";
        return true;
    });
    return list;
}

AutoComObject* GetRotObject(const std::wstring& name, int32_t instance) {
    const std::wstring wanted = Upper(name.c_str());
    AutoComObject* result = nullptr;
    int32_t seen = 0;
    // The returned object needs COM on this thread after the walk's own
    // uninitialisation, so it holds one initialisation of its own, as an object
    // bound by AutoCom_GetObject does; without an object that one is undone.
    HRESULT keep = CoInitialize(nullptr);
    WalkRot([&](IRunningObjectTable* table, IMoniker* moniker, const wchar_t* display) {
        if (Upper(display) != wanted) return true;
        if (++seen != instance) return true;
        IUnknown* unknown = nullptr;
        if (SUCCEEDED(table->GetObject(moniker, &unknown)) && unknown) {
            result = AutoCom_WrapDispatch(unknown);
            unknown->Release();
        }
        return false;
    });
    if (!result && SUCCEEDED(keep)) CoUninitialize();
    return result;
}
