// Stands in for the describing child: started with the switch and a file, it
// does what the file says ("hang", "crash", "fail", "busy") or writes the
// file's bytes to its standard output as the description. Started with
// "--parent" and a file instead, it is the parent: it describes that file in
// a copy of itself and waits for it without a time limit.
#include "app/TypeLibraryChild.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 3 && std::wstring(argv[1]) == L"--parent") {
        TypeLibraryChildProgram = OwnProgramPath();
        // Waits as long as its child runs: the test ends both.
        DescribeTypeLibraryInChild(argv[2], INFINITE);
        return 0;
    }
    if (!argv || argc != 3 || std::wstring(argv[1]) != TypeLibraryChildSwitch) return 2;
    HANDLE in = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 3;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(in);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (bytes == "hang") {
        WriteFile(out, L"part", 8, &written, nullptr);
        Sleep(INFINITE); // a child that hangs: the program under test ends it
    }
    if (bytes == "busy") {
        // Tells its process id, beside the file, once it runs (whole: written
        // aside, then renamed), and stays.
        const std::string id = std::to_string(GetCurrentProcessId());
        const std::wstring note = std::wstring(argv[2]) + L".pid";
        HANDLE file = CreateFileW((note + L".new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 5;
        WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
        CloseHandle(file);
        if (!MoveFileW((note + L".new").c_str(), note.c_str())) return 5;
        Sleep(INFINITE); // stays until ended: killing its parent must end it
    }
    if (bytes == "crash") {
        SetErrorMode(SEM_NOGPFAULTERRORBOX);
        WriteFile(out, L"part", 8, &written, nullptr);
        TerminateProcess(GetCurrentProcess(), 0xC0000005);
    }
    if (bytes == "fail") {
        WriteFile(out, L"part", 8, &written, nullptr);
        return 3;
    }
    for (size_t at = 0; at < bytes.size(); at += written)
        if (!WriteFile(out, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &written, nullptr)) return 4;
    return 0;
}
