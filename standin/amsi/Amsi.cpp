// Stand-in for the antimalware scan library: the five functions a scan calls,
// with answers a test chooses and a log of every call.
//
// Beside the library:
//   amsi_standin.ini   lines "<name>=<value>"; names AmsiInitialize, AmsiOpenSession,
//                      AmsiScanString (the HRESULT each returns, default 0) and Result
//                      (the scan result, default 0); values decimal or 0x hex
//   amsi_standin.log   one line per call, and "load" / "unload" when the library is
//                      mapped into or out of the process
//   amsi_standin.text  the last scanned string and content name, as UTF-16LE bytes:
//                      the string, then a NUL, then the content name
#include "common/Text.h"
#include "standin/StandInLog.h"

#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <string>

namespace {

HMODULE Self = nullptr;
int ContextTag = 0;    // the context handed out is the address of this
LONG SessionCount = 0; // sessions are numbered from 1

std::wstring Beside(const wchar_t* name) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(Self, path, MAX_PATH);
    std::wstring p = path;
    size_t cut = p.find_last_of(L"\\/");
    return (cut == std::wstring::npos ? std::wstring() : p.substr(0, cut + 1)) + name;
}

std::string Utf8(const wchar_t* w) { return w ? ToUtf8(w) : std::string("(null)"); }

void Log(const std::string& line) { standin_log::Append(Beside(L"amsi_standin.log"), line, "\n"); }

// The value of one key of the ini file, 0 when it is missing.
long Setting(const char* key) {
    HANDLE f = CreateFileW(Beside(L"amsi_standin.ini").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    char buffer[4096];
    DWORD got = 0;
    ReadFile(f, buffer, sizeof buffer - 1, &got, nullptr);
    CloseHandle(f);
    buffer[got] = '\0';
    std::string text(buffer), wanted = std::string(key) + "=";
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        if (text.compare(line, wanted.size(), wanted) == 0) {
            std::string value = text.substr(line + wanted.size(), end - line - wanted.size());
            bool negative = !value.empty() && value[0] == '-';
            unsigned long v = std::strtoul(value.c_str() + (negative ? 1 : 0), nullptr, 0);
            return negative ? -static_cast<long>(v) : static_cast<long>(v);
        }
        line = end + 1;
    }
    return 0;
}

std::string Hex(long value) {
    char text[16];
    wsprintfA(text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// The calling thread's COM apartment: "none", "sta", "mta" or "other".
std::string Apartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    HRESULT hr = CoGetApartmentType(&type, &qualifier);
    if (hr == CO_E_NOTINITIALIZED) return "none";
    if (FAILED(hr)) return "other";
    if (type == APTTYPE_STA || type == APTTYPE_MAINSTA) return "sta";
    if (type == APTTYPE_MTA) return "mta";
    return "other";
}

bool OwnContext(void* context) { return context == &ContextTag; }

void KeepScannedText(const wchar_t* text, const wchar_t* name) {
    HANDLE f = CreateFileW(Beside(L"amsi_standin.text").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (text) WriteFile(f, text, static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)), &written, nullptr);
    if (name) WriteFile(f, name, static_cast<DWORD>(wcslen(name) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(f);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        Self = instance;
        DisableThreadLibraryCalls(instance);
        Log("load");
    } else if (reason == DLL_PROCESS_DETACH) {
        Log("unload");
    }
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI AmsiInitialize(LPCWSTR appName, void** context) {
    HRESULT hr = Setting("AmsiInitialize");
    Log("AmsiInitialize app=" + Utf8(appName) + " com=" + Apartment() + " hr=" + Hex(hr));
    if (context) *context = hr == S_OK ? &ContextTag : nullptr;
    return hr;
}

__declspec(dllexport) HRESULT WINAPI AmsiOpenSession(void* context, void** session) {
    HRESULT hr = Setting("AmsiOpenSession");
    Log(std::string("AmsiOpenSession context=") + (OwnContext(context) ? "ok" : "wrong") + " hr=" + Hex(hr));
    if (session)
        *session =
            hr == S_OK ? reinterpret_cast<void*>(static_cast<INT_PTR>(InterlockedIncrement(&SessionCount))) : nullptr;
    return hr;
}

__declspec(dllexport) HRESULT WINAPI
    AmsiScanString(void* context, LPCWSTR text, LPCWSTR contentName, void* session, int* result) {
    HRESULT hr = Setting("AmsiScanString");
    long answer = Setting("Result");
    KeepScannedText(text, contentName);
    Log(std::string("AmsiScanString context=") + (OwnContext(context) ? "ok" : "wrong") +
        " session=" + std::to_string(reinterpret_cast<INT_PTR>(session)) + " content=" + Utf8(contentName) +
        " length=" + std::to_string(text ? wcslen(text) : 0) + " com=" + Apartment() + " hr=" + Hex(hr));
    if (result && hr == S_OK) *result = static_cast<int>(answer);
    return hr;
}

__declspec(dllexport) void WINAPI AmsiCloseSession(void* context, void* session) {
    Log(std::string("AmsiCloseSession context=") + (OwnContext(context) ? "ok" : "wrong") +
        " session=" + std::to_string(reinterpret_cast<INT_PTR>(session)));
}

__declspec(dllexport) void WINAPI AmsiUninitialize(void* context) {
    Log(std::string("AmsiUninitialize context=") + (OwnContext(context) ? "ok" : "wrong") + " com=" + Apartment());
}

} // extern "C"
