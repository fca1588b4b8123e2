// Text commands by which a test watches and changes a running stand-in.
#include "standin/sapgui/Internal.h"

#include <cwchar>

namespace sapgui_standin {

namespace {

// Puts "\n" between lines but none after the last. An empty vector gives an empty string, and a
// single line comes back unchanged.
std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) s += L"\n";
        s += lines[i];
    }
    return s;
}

// Reads a whole number and the blank after it from the front of rest.
bool TakeNumber(std::wstring& rest, long* out) {
    wchar_t* end = nullptr;
    long n = wcstol(rest.c_str(), &end, 10);
    // Fails when no digit was read or something other than one blank follows, so "12x" fails.
    // wcstol also accepts a sign, so "-3" passes, and callers must check ranges.
    if (end == rest.c_str() || (*end && *end != L' ')) return false;
    // "12 on" leaves "on" in rest, and "12" leaves it empty, which later steps read as "no more
    // words".
    rest = *end ? std::wstring(end + 1) : std::wstring();
    *out = n;
    return true;
}

} // namespace

// Splits at the first blank, so a command without one is all verb. Verbs match case-sensitively,
// and every reply is "ok", the asked-for data, or text starting with "error: ".
std::wstring ExecuteControlCommand(Model& model, const std::wstring& command) {
    size_t blank = command.find(L' ');
    std::wstring verb = command.substr(0, blank);
    std::wstring rest = blank == std::wstring::npos ? L"" : command.substr(blank + 1);

    if (verb == L"ping") return L"ok";
    if (verb == L"stats") {
        Stats s = model.GetStats();
        return L"objects=" + std::to_wstring(s.liveObjects) + L" refs=" + std::to_wstring(s.outstandingRefs) +
               L" roots=" + std::to_wstring(s.rootObjects) + L" calls=" + std::to_wstring(model.CallCount());
    }
    if (verb == L"log") return Join(model.CallLog());
    if (verb == L"clearlog") {
        model.ClearCallLog();
        return L"ok";
    }
    if (verb == L"highlight") return Join(model.Highlighted());
    if (verb == L"delay") {
        long ms = 0;
        // Parsed into a long and range-checked before the cast, so a negative or huge value never
        // reaches the unsigned field.
        if (!TakeNumber(rest, &ms) || ms < 0 || ms > 60000) return L"error: expected delay <milliseconds 0..60000>";
        model.callDelayMs = static_cast<unsigned>(ms);
        return L"ok";
    }
    if (verb == L"history") {
        long index = 0;
        // The index is checked against roots before it is used to reach roots[index].
        if (!TakeNumber(rest, &index) || index < 0 || (size_t)index >= model.roots.size())
            return L"error: expected history <root> [on|off]";
        bool& enabled = model.roots[index].engine->historyEnabled;
        // With nothing after the index, the state is only reported. For example, "history 0 on"
        // sets it and answers "on".
        if (rest == L"on" || rest == L"off")
            enabled = rest == L"on";
        else if (!rest.empty())
            return L"error: expected history <root> [on|off]";
        return enabled ? L"on" : L"off";
    }

    // These three commands share one parse: the root index, then a 0/1 flag for busy only, then
    // the rest of the line (a session id) handed to the model, whose error text follows "error: ".
    long root = 0, flag = 0;
    std::wstring error;
    bool ok = false;
    if (verb == L"close-session" || verb == L"remove" || verb == L"busy") {
        if (!TakeNumber(rest, &root) || root < 0 || (size_t)root >= model.roots.size())
            return L"error: expected a root index 0.." + std::to_wstring((long)model.roots.size() - 1);
        if (verb == L"busy" && (!TakeNumber(rest, &flag) || (flag != 0 && flag != 1)))
            return L"error: expected busy <root> <0|1> <session id>";
        if (verb == L"close-session")
            ok = model.CloseSession(root, rest, &error);
        else if (verb == L"remove")
            ok = model.RemoveNode(root, rest, &error);
        else
            ok = model.SetBusy(root, rest, flag != 0, &error);
        return ok ? L"ok" : L"error: " + error;
    }
    // An unknown verb is echoed back so the test sees what was sent.
    return L"error: unknown command " + verb;
}

} // namespace sapgui_standin
