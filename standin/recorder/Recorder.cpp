// Stand-in for the recorder program "Recorder.exe".
//
// It logs the parameter string it was given and its current folder, then
// follows the steps a test wrote for it, sending recorded text as copy-data
// messages to the window named by "hWin:". Both files lie beside the program
// and are named after it: "<name>.steps" (read) and "<name>.log" (appended).
//
// Steps, one a line (bytes as hexadecimal pairs, "-" for none):
//   send <bytes>               recorded text (dwData 0x200BF), cbData = its length
//   sendtag <tag> <bytes>      the same with another dwData (hexadecimal)
//   short <cbData> <bytes>     cbData smaller than the bytes in the buffer
//   pad <cbData> <bytes>       the bytes followed by zero bytes up to cbData
//   empty                      cbData 0 and no data
//   repeat <count> <bytes>     <count> messages of the same text
//   fill <size> <byte>         one message of <size> times the byte
//   leave <bytes>              recorded text sent from another thread, and the end
//                              at once, while the text may still be on its way
//   wait <event name>          waits until the test sets this named event
//   hold                       waits until it is terminated
//   exit <code>                ends at once (also the end of the steps, with 0)
// Each message sent is logged as "sent <result>" (not the one of "leave"); the
// end as "end".
#include "common/Text.h"
#include "standin/StandInLog.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring base; // the program's path without ".exe"

std::string utf8(const std::wstring& w) { return ToUtf8(w); }

void log(const std::string& line) { standin_log::Append(base + L".log", line, "\r\n"); }

std::string readSteps() {
    std::string bytes;
    HANDLE f = CreateFileW((base + L".steps").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(f);
    return bytes;
}

// The parameter string: the command line after the program's own name.
std::wstring parameters() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

HWND targetWindow(const std::wstring& params) {
    size_t at = params.find(L"hWin:");
    if (at == std::wstring::npos) return nullptr;
    long long value = _wtoi64(params.c_str() + at + 5);
    return reinterpret_cast<HWND>(static_cast<intptr_t>(value));
}

std::string hexBytes(const std::string& hex) {
    std::string bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

void send(HWND window, ULONG_PTR tag, const void* data, DWORD count) {
    COPYDATASTRUCT cds{};
    cds.dwData = tag;
    cds.cbData = count;
    cds.lpData = const_cast<void*>(data);
    LRESULT r = SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    log("sent " + std::to_string(static_cast<long long>(r)));
}

struct Leaving {
    HWND window;
    std::string bytes;
    HANDLE sending;
};

DWORD WINAPI sendLeaving(void* param) {
    const Leaving* leaving = static_cast<const Leaving*>(param);
    SetEvent(leaving->sending);
    COPYDATASTRUCT cds{0x200BF, static_cast<DWORD>(leaving->bytes.size()), const_cast<char*>(leaving->bytes.data())};
    SendMessageW(leaving->window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    return 0;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

int run() {
    const std::wstring params = parameters();
    log("args:" + utf8(params));
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    log("cwd:" + utf8(folder));
    HWND window = targetWindow(params);
    const ULONG_PTR tag = 0x200BF;

    std::string steps = readSteps();
    size_t start = 0;
    while (start < steps.size()) {
        size_t end = steps.find('\n', start);
        std::vector<std::string> w = words(steps.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? steps.size() : end + 1;
        if (w.empty()) continue;
        const std::string& op = w[0];
        auto number = [&](size_t i) { return i < w.size() ? std::strtoul(w[i].c_str(), nullptr, 0) : 0ul; };
        auto text = [&](size_t i) { return i < w.size() ? hexBytes(w[i]) : std::string(); };
        if (op == "send") {
            std::string b = text(1);
            send(window, tag, b.data(), static_cast<DWORD>(b.size()));
        } else if (op == "sendtag") {
            std::string b = text(2);
            send(window, std::strtoul(w.size() > 1 ? w[1].c_str() : "0", nullptr, 16), b.data(),
                 static_cast<DWORD>(b.size()));
        } else if (op == "short") {
            std::string b = text(2);
            send(window, tag, b.data(), static_cast<DWORD>(number(1)));
        } else if (op == "pad") {
            std::string b = text(2);
            b.resize(std::max<size_t>(b.size(), number(1)), '\0');
            send(window, tag, b.data(), static_cast<DWORD>(number(1)));
        } else if (op == "empty") {
            send(window, tag, nullptr, 0);
        } else if (op == "repeat") {
            std::string b = text(2);
            for (unsigned long i = 0, n = number(1); i < n; ++i)
                send(window, tag, b.data(), static_cast<DWORD>(b.size()));
        } else if (op == "fill") {
            std::string b(number(1), text(2).empty() ? 'x' : text(2)[0]);
            send(window, tag, b.data(), static_cast<DWORD>(b.size()));
        } else if (op == "leave") {
            // The program ends as soon as the sender is about to send, without
            // waiting for the window to take the text; the sender and its record
            // go with the program.
            HANDLE sending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            Leaving* leaving = new Leaving{window, text(1), sending};
            HANDLE sender = sending ? CreateThread(nullptr, 0, sendLeaving, leaving, 0, nullptr) : nullptr;
            if (sender) {
                WaitForSingleObject(sending, INFINITE);
                CloseHandle(sender);
            } else {
                delete leaving;
            }
            log("end");
            return 0;
        } else if (op == "wait") {
            std::wstring name(w.size() > 1 ? std::wstring(w[1].begin(), w[1].end()) : L"");
            HANDLE e = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
            if (e) WaitForSingleObject(e, INFINITE);
        } else if (op == "hold") {
            log("holding");
            Sleep(INFINITE);
        } else if (op == "exit") {
            log("end");
            return static_cast<int>(number(1));
        }
    }
    log("end");
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    base = path;
    size_t dot = base.rfind(L'.');
    if (dot != std::wstring::npos && dot > base.find_last_of(L'\\')) base.resize(dot);
    return run();
}
