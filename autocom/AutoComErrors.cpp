// Per-thread error records: the last outcome of the layer for each thread.
#include "autocom/AutoComInternal.h"

#include <cstdio>
#include <cstdlib>
#include <new>

const wchar_t AutoComContactAddress[] = L"velquin-support@example.org";

namespace {

// One record exists per thread that has set an outcome. It holds the last code and its message.
struct AutoComErrorRecord {
    HRESULT Code;
    std::wstring Text;
};

// One lock for the slot, the records and the table (and the last release).
// A critical section: cheaper than a slim lock here, and taken on every call.
CRITICAL_SECTION* ErrorLock() {
    // Built once on first use under the function-local static rule, so concurrent first calls get
    // the same section. It is never deleted.
    static CRITICAL_SECTION* lock = [] {
        static CRITICAL_SECTION section;
        InitializeCriticalSection(&section);
        return &section;
    }();
    return lock;
}
// The slot is allocated by the first AutoCom_SetError and freed when the last object goes.
// ErrorRecordTable lists every thread's record so that all of them can be deleted at that point.
bool ErrorTlsAllocated = false;
DWORD ErrorTlsIndex = TLS_OUT_OF_INDEXES;
AutoComErrorRecord** ErrorRecordTable = nullptr;
LONG ErrorRecordCount = 0;

// Uses the low 16 bits as the system error number. For example, 0x80070002 gives 2, whose system
// text is appended after a prefix naming that number.
std::wstring Win32Text(HRESULT code) {
    DWORD number = (DWORD)code & 0xFFFF;
    std::wstring text = L"(FACILITY_WIN32 error " + std::to_wstring(number) + L") ";
    wchar_t* buffer = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, number, 0, (LPWSTR)&buffer, 0, nullptr);
    // n counts the characters written without the terminator, so exactly the message is appended.
    if (n && buffer)
        text.append(buffer, n);
    else
        text += L"Unable to retrieve error description from system!";
    if (buffer) LocalFree(buffer);
    return text;
}

// Maps a code to fixed text. The caller's text is used only for code 1, where it is added in
// brackets, and for 0x80020009, where it is returned on its own.
std::wstring MessageFor(HRESULT code, const wchar_t* text) {
    const wchar_t* t = text ? text : L"";
    switch ((DWORD)code) {
    case 0:
        return L"Okay.";
    case 1:
        if (*t) return std::wstring(L"The operation completed, but was only partially successful. (") + t + L")";
        return L"The operation completed, but was only partially successful.";
    case 0x80004005:
        return L"Unspecified error.";
    case 0x80070057:
        return L"One or more arguments are invalid. Possibly a numerical overflow or too many nested objects, "
               L"-if so, try splitting your method call into two or more subcalls.";
    case 0x80004002:
        return L"Method is not implemented.";
    case 0x8007000E:
        return L"Problem allocating memory.\r\n\r\n(Possibly too many method arguments. Each method/property is "
               L"limited by AutoCom to a maximum of 20 arguments.)";
    case 0x8000FFFF:
        return L"An unexpected error.";
    case 0x80004003:
        return L"An invalid pointer was supplied.";
    case 0x80004001:
        return L"Not implemented. In the case of attaching an event handler to a COM object, this could signify "
               L"that the object does not provide any type information.";
    case 0x800401F3:
    case 0x80040154:
        return L"Invalid progID/CLSID. Check your spelling of the programmatic identifier. Also check that the "
               L"component / ActiveX control has been registered.";
    case 0x80080005:
        return L"Server execution failed. Usually caused by an 'out of process server' timing out when asked to "
               L"create an instance of a 'class factory'.";
    case 0x80020005:
        return L"Type mismatch in the method parameters.";
    case 0x8002802B:
        return L"No type description was found in the library with the specified GUID whilst trying to create an "
               L"event handler.";
    case 0x80040201:
        return L"Unable to set event handler because the connection point has already reached its limit of "
               L"connections.";
    case 0x80040110:
        return L"Class does not support aggregation (or class object is remote).";
    case 0x8002000A:
        return L"Overflow error whilst converting between types.";
    case 0x80020006:
        return L"Method/property not supported by this object.";
    case 0x8002000E:
        return L"Invalid number of method/property parameters.";
    case 0x80020008:
        return L"A method/property parameter is not a valid (variant) type.";
    case 0x80020003:
        return L"Member not found. (Check that you have not omitted any optional parameters and are not trying to "
               L"set a read-only property etc.)";
    case 0x80020011:
        return L"Does not support a collection.";
    case 0x80070005:
        return L"A 'general' access denied error.";
    case 0x8001010E:
        return L"The application called upon an interface that was marshalled for a different thread.";
    case 0x80020009:
        if (*t) return t;
        return L"An exception occurred during the execution of this method/property.";
    default:
        break;
    }
    // Unlisted codes whose facility bits are 7 get the system text. For example, 0x80070002 masked
    // gives 0x70000. Every other code reports its hex value.
    if (((DWORD)code & 0x7FFF0000) == 0x70000) return Win32Text(code);
    wchar_t hex[16];
    // Sixteen wide characters hold the at most eight hex digits of a DWORD plus the terminator.
    swprintf(hex, 16, L"%lX", (unsigned long)(DWORD)code);
    return std::wstring(L"Unknown error. (Code : Hex ") + hex + L"). Please report this error code to the author at '" +
           AutoComContactAddress + L"'";
}

// Scoped holder of ErrorLock. Every exported function below takes it for its whole body.
struct ExclusiveLock {
    ExclusiveLock() { EnterCriticalSection(ErrorLock()); }
    ~ExclusiveLock() { LeaveCriticalSection(ErrorLock()); }
};

} // namespace

void AutoCom_SetError(HRESULT code, int fromException, const wchar_t* text) {
    ExclusiveLock lock;
    // TlsAlloc runs under the lock, so only one thread allocates the slot. If the allocation
    // fails, nothing is recorded and the next call tries again.
    if (!ErrorTlsAllocated) {
        DWORD index = TlsAlloc();
        if (index != TLS_OUT_OF_INDEXES) {
            ErrorTlsIndex = index;
            ErrorTlsAllocated = true;
        }
    }
    // The code -1 leaves the record unchanged.
    if (!ErrorTlsAllocated || code == (HRESULT)-1) return;
    // This code is stored only when fromException is nonzero. Other calls that pass it leave the
    // record as it was.
    if ((DWORD)code == 0x80020009 && !fromException) return;
    auto* record = (AutoComErrorRecord*)TlsGetValue(ErrorTlsIndex);
    if (!record) {
        record = new (std::nothrow) AutoComErrorRecord{0, std::wstring()};
        if (!record) return;
        // The table grows by one pointer for each thread's new record.
        AutoComErrorRecord** grown =
            (AutoComErrorRecord**)realloc(ErrorRecordTable, sizeof(AutoComErrorRecord*) * (ErrorRecordCount + 1));
        // If either step fails, the record is dropped and the slot is cleared, so the thread tries
        // again on its next call. A successful realloc is kept even then, because the old block
        // may already be gone.
        if (!grown || !TlsSetValue(ErrorTlsIndex, record)) {
            if (grown) ErrorRecordTable = grown;
            TlsSetValue(ErrorTlsIndex, nullptr);
            delete record;
            return;
        }
        ErrorRecordTable = grown;
        ErrorRecordTable[ErrorRecordCount++] = record;
    }
    // Skips rebuilding the S_OK text when it is already present, which saves an allocation on each
    // successful call.
    if (record->Code == code && code == S_OK && !record->Text.empty()) return; // "Okay." already there
    record->Code = code;
    try {
        // MessageFor allocates. If it throws, the record keeps the new code with empty text.
        record->Text = MessageFor(code, text);
    } catch (...) {
        record->Text.clear();
    }
}

// Returns 0 when there is no slot, or no record for the calling thread.
HRESULT AutoCom_GetLastErrorCode() {
    ExclusiveLock lock;
    if (!ErrorTlsAllocated) return 0;
    auto* record = (AutoComErrorRecord*)TlsGetValue(ErrorTlsIndex);
    return record ? record->Code : 0;
}

std::wstring AutoCom_GetLastErrorText() {
    ExclusiveLock lock;
    if (!ErrorTlsAllocated) return std::wstring();
    auto* record = (AutoComErrorRecord*)TlsGetValue(ErrorTlsIndex);
    return record ? record->Text : std::wstring();
}

LONG AutoCom_ErrorRecordCount() {
    ExclusiveLock lock;
    return ErrorRecordCount;
}

bool AutoCom_ErrorSlotAllocated() {
    ExclusiveLock lock;
    return ErrorTlsAllocated;
}

// Called by the object release: the decrement that reaches 0 and the release
// of every thread's record happen under the lock.
void AutoCom_ReleaseObjectCount() {
    ExclusiveLock lock;
    // Only the release that brings LiveObjectCount to zero tears the records down. Holding
    // ErrorLock keeps AutoCom_SetError from adding a record while the table is freed.
    if (InterlockedDecrement(&LiveObjectCount) != 0) return;
    if (!ErrorTlsAllocated) return;
    for (LONG i = 0; i < ErrorRecordCount; ++i) delete ErrorRecordTable[i];
    free(ErrorRecordTable);
    ErrorRecordTable = nullptr;
    ErrorRecordCount = 0;
    // After this, the next AutoCom_SetError allocates a new slot and creates fresh records.
    TlsFree(ErrorTlsIndex);
    ErrorTlsIndex = TLS_OUT_OF_INDEXES;
    ErrorTlsAllocated = false;
}
