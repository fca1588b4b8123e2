/*
 * Loads the program's settings from an INI file in the program folder into CurrentSettings and
 * writes the window position back into it. The bytes are decoded as UTF-8 after a byte-order mark,
 * or else in the ANSI code page. parse splits them into group, key and comment lines, and
 * ParseSettingsText fills a Settings from two key tables and the TOOLS group. SaveWindowPosition
 * rereads the file and changes only the four window keys through RewriteWindowPosition.
 */
#include "app/Settings.h"

#include "app/AboutWindow.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "common/Text.h"
#include "gui/Gui.h"
#include "scripts/ScriptFiles.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <optional>
#include <vector>

// The settings in use; ReadSettings replaces it whole, and CurrentScriptSettings and
// SaveWindowPosition read it at call time.
Settings CurrentSettings;
std::wstring SapGuiTypeLibraryPath;

namespace {

const wchar_t* const FileName = L"Velquin.ini";
// Larger files are read only this far and never rewritten, so nothing of them is lost.
constexpr LONGLONG MaxFileBytes = 32LL * 1024 * 1024;

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring trimLeft(const std::wstring& s) { return TrimBlanks(s, L" \t", TrimEnds::Start); }
std::wstring trimRight(const std::wstring& s) { return TrimBlanks(s, L" \t", TrimEnds::End); }

bool sameText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

// A parsed non-empty line; blank lines are not kept, so a rewrite drops them.
struct Line {
    enum Kind { Group, Key, Comment } kind;
    std::wstring name;  // group name, key name or comment text
    std::wstring value; // keys only
};

// Splits at each CR or LF, so CRLF leaves an empty piece that is skipped. A line starting with ';'
// is a comment and one starting with '[' is a group named up to the first ']'. Any other line is a
// key, split at the first '=' with both sides trimmed; a line without '=' gives an empty value.
std::vector<Line> parse(const std::wstring& text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = trimLeft(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (line[0] == L';') {
            lines.push_back({Line::Comment, trimLeft(line.substr(1)), {}});
        } else if (line[0] == L'[') {
            size_t close = line.find(L']', 1);
            lines.push_back(
                {Line::Group, line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1), {}});
        } else {
            size_t eq = line.find(L'=');
            if (eq == std::wstring::npos)
                lines.push_back({Line::Key, trimRight(line), {}});
            else
                lines.push_back({Line::Key, trimRight(line.substr(0, eq)), trimRight(trimLeft(line.substr(eq + 1)))});
        }
    }
    return lines;
}

// The keys of the group that starts at lines[group] (the first of a name counts).
struct GroupKeys {
    const std::vector<Line>& lines;
    size_t begin, end;
    // The first key of the name within [begin, end) wins; later duplicates in the same group are
    // ignored.
    std::optional<std::wstring> get(const wchar_t* key) const {
        for (size_t i = begin; i < end; ++i)
            if (lines[i].kind == Line::Key && sameText(lines[i].name, key)) return lines[i].value;
        return std::nullopt;
    }
};

// A key of the table: where it is read and what it gives when it is not there.
// `missing` is the value when its group lacks the key (none: the preset);
// `noFile` the value when there is no file (none: the same as `missing`).
template <typename T>
struct Key {
    const wchar_t* group;
    const wchar_t* name;
    T Settings::*field;
    bool expand; // passed through ExpandPathVariables when read from the file
    std::optional<T> missing;
    std::optional<T> noFile;
};

const wchar_t* const Engines = L"SCRIPTINGENGINES";
const wchar_t* const Configuration = L"PROGRAMCONFIGURATION";
const wchar_t* const SapGuiDefault = L"C:\\Program Files (x86)\\SAP\\FrontEnd\\SAPgui";
// Preset: the key takes the value of a default-constructed Settings.
constexpr std::nullopt_t Preset = std::nullopt;
using S = Settings;

const Key<std::wstring> TextKeys[] = {
    {Engines, L"AutoIt", &S::AutoIt, true, Preset, Preset},
    {Engines, L"AutoItHelp", &S::AutoItHelp, true, Preset, Preset},
    {Engines, L"PowerShell", &S::PowerShell, true, Preset,
     L"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell.exe"},
    {Engines, L"PowerShellCore", &S::PowerShellCore, true, Preset, Preset},
    {Engines, L"Python", &S::Python, true, Preset, Preset},
    {Engines, L"JShell", &S::JShell, true, Preset, Preset},
    {Configuration, L"EditorFont", &S::EditorFont, false, Preset, Preset},
    {Configuration, L"EditorExternalWSH", &S::EditorExternalWSH, true, Preset, Preset},
    {Configuration, L"EditorExternalAU3", &S::EditorExternalAU3, true, Preset, Preset},
    {Configuration, L"EditorExternalPS1", &S::EditorExternalPS1, true, Preset,
     L"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell_ise.exe"},
    {Configuration, L"EditorExternalVB", &S::EditorExternalVB, true, Preset, Preset},
    {Configuration, L"EditorExternalCS", &S::EditorExternalCS, true, Preset, Preset},
    {Configuration, L"EditorExternalCorePS1", &S::EditorExternalCorePS1, true, Preset, Preset},
    {Configuration, L"EditorExternalPY", &S::EditorExternalPY, true, Preset, Preset},
    {Configuration, L"EditorExternalJSH", &S::EditorExternalJSH, true, Preset, Preset},
    {Configuration, L"sapfewse", &S::sapfewse, true, SapGuiDefault, Preset},
    {Configuration, L"NotesFont", &S::NotesFont, false, Preset, Preset},
};

// Integers go through SettingInteger, so a value such as 'abc' reads as 0.
const Key<int> IntegerKeys[] = {
    {Engines, L"AMSIAcceptedRiskLevel", &S::AMSIAcceptedRiskLevel, false, Preset, Preset},
    {Configuration, L"EditorFontSize", &S::EditorFontSize, false, Preset, Preset},
    {Configuration, L"WindowPosSave", &S::WindowPosSave, false, Preset, Preset},
    {Configuration, L"WindowPosX", &S::WindowPosX, false, Preset, Preset},
    {Configuration, L"WindowPosY", &S::WindowPosY, false, Preset, Preset},
    {Configuration, L"WindowPosWidth", &S::WindowPosWidth, false, 800, Preset},
    {Configuration, L"WindowPosHeight", &S::WindowPosHeight, false, 800, Preset},
    {Configuration, L"CodePage", &S::CodePage, false, Preset, Preset},
    {Configuration, L"NotesFontSize", &S::NotesFontSize, false, 12, Preset},
};

std::wstring readValue(const std::wstring& v, const Key<std::wstring>& key) {
    return key.expand ? ExpandPathVariables(v) : v;
}
int readValue(const std::wstring& v, const Key<int>&) { return SettingInteger(v); }

// Every key of the table in `group`, from the group's lines or its default.
template <typename T, size_t N>
void readGroup(Settings& settings, const GroupKeys& g, const wchar_t* group, const Key<T> (&keys)[N]) {
    static const Settings presets;
    for (const Key<T>& key : keys) {
        // Both groups share one table, so the other group's keys are skipped. Every key of the
        // group is assigned, so a later group of the same name resets the keys it lacks, and the
        // last such group decides.
        if (!sameText(key.group, group)) continue;
        const auto v = g.get(key.name);
        // The order of choice is the file's value, then `missing`, then the preset. Example: a
        // PROGRAMCONFIGURATION group without sapfewse sets it to SapGuiDefault, while a file
        // without that group at all leaves the preset.
        settings.*key.field = v ? readValue(*v, key) : key.missing ? *key.missing : presets.*key.field;
    }
}

template <typename T, size_t N>
void setNoFileValues(Settings& settings, const Key<T> (&keys)[N]) {
    // noFile first, then missing; a key with neither keeps the value of the freshly constructed
    // Settings.
    for (const Key<T>& key : keys) {
        if (key.noFile)
            settings.*key.field = *key.noFile;
        else if (key.missing)
            settings.*key.field = *key.missing;
    }
}

bool sameTextAt(const std::wstring& s, size_t at, const std::wstring& what) {
    for (size_t i = 0; i < what.size(); ++i)
        if (std::towupper(s[at + i]) != std::towupper(what[i])) return false;
    return true;
}

// Every occurrence, without regard to case; the inserted text is not searched
// again by this replacement. One pass into a new text, so a value with very
// many references costs no more than its length.
void replaceAll(std::wstring& s, const std::wstring& what, const std::wstring& with) {
    std::wstring out;
    size_t copied = 0;
    // Candidates start at each occurrence of the first character; the size test stops before a
    // match could run past the end.
    for (size_t pos = s.find(what[0]); pos != std::wstring::npos && pos + what.size() <= s.size();
         pos = s.find(what[0], pos)) {
        if (sameTextAt(s, pos, what)) {
            out.append(s, copied, pos - copied);
            out += with;
            pos += what.size();
            copied = pos;
        } else {
            ++pos;
        }
    }
    if (copied == 0) return; // nothing replaced
    out.append(s, copied, std::wstring::npos);
    s.swap(out);
}

std::wstring settingsPath() { return ProgramFolder() + FileName; }

// The whole file (up to the limit); false when it cannot be opened.
bool readFile(const std::wstring& path, std::string& bytes, bool& complete) {
    // A missing or locked file returns false, and ReadSettings then uses NoSettingsFile.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f, &size)) {
        CloseHandle(f);
        return false;
    }
    // Example: a 40 MiB file reads its first 32 MiB and is marked incomplete, which later stops
    // SaveWindowPosition from rewriting it.
    complete = size.QuadPart <= MaxFileBytes;
    bytes.resize(static_cast<size_t>(complete ? size.QuadPart : MaxFileBytes));
    DWORD got = 0;
    // An empty file skips ReadFile and counts as read, giving an empty text and so a
    // default-constructed Settings rather than NoSettingsFile.
    BOOL ok = bytes.empty() || ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    if (!ok) return false;
    if (got < bytes.size()) {
        bytes.resize(got);
        complete = false;
    }
    return true;
}

} // namespace

std::wstring DecodeSettingsBytes(const std::string& bytes) {
    UINT codePage = CP_ACP;
    size_t skip = 0;
    // Only a UTF-8 byte-order mark selects UTF-8, and it is dropped; any other file is read in the
    // system's ANSI code page.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        codePage = CP_UTF8;
        skip = 3;
    }
    // Invalid sequences become replacement characters; the rest is still read.
    return FromCodePage(codePage, bytes.data() + skip, bytes.size() - skip);
}

bool SettingsBytesAreText(const std::string& bytes) {
    auto startsWith = [&](const char* mark, size_t n) {
        return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0;
    };
    // A UTF-16 or UTF-32 byte-order mark, or any zero byte, means text that the one-byte decoding
    // would garble.
    if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2) || startsWith("\0\0\xFE\xFF", 4)) return false;
    return bytes.find('\0') == std::string::npos;
}

// Reads an optional sign and the leading digits after spaces or tabs, and ignores whatever
// follows: '  42px' gives 42, and '' or 'abc' gives 0.
int SettingInteger(const std::wstring& value) {
    size_t i = 0;
    while (i < value.size() && isBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) negative = value[i++] == L'-';
    long long n = 0;
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
        n = n * 10 + (value[i] - L'0');
        // Capped at INT_MAX + 1 so that '-2147483648' still gives INT_MIN, while '99999999999'
        // ends at INT_MAX below and '-99999999999' at INT_MIN.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1; // saturate
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    return static_cast<int>(n);
}

// Other groups are ignored, and keys before the first group belong to none.
Settings ParseSettingsText(const std::wstring& text) {
    Settings settings;
    std::vector<Line> lines = parse(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Group) continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != Line::Group) ++end;
        GroupKeys keys{lines, i + 1, end};
        const std::wstring& name = lines[i].name;
        if (sameText(name, Engines) || sameText(name, Configuration)) {
            readGroup(settings, keys, name.c_str(), TextKeys);
            readGroup(settings, keys, name.c_str(), IntegerKeys);
        } else if (sameText(name, L"TOOLS")) {
            // Every key of every TOOLS group is appended in file order, duplicates included, with
            // its value expanded.
            for (size_t k = i + 1; k < end; ++k)
                if (lines[k].kind == Line::Key)
                    settings.ToolList.push_back({lines[k].name, ExpandPathVariables(lines[k].value)});
        }
    }
    return settings;
}

// Used only when readFile fails, such as when the file is missing.
Settings NoSettingsFile() {
    Settings settings;
    setNoFileValues(settings, TextKeys);
    setNoFileValues(settings, IntegerKeys);
    return settings;
}

// Found by name alone, in any group and ignoring case; nullptr for any name that is not among the
// text keys.
const std::wstring* SettingText(const Settings& settings, const wchar_t* key) {
    for (const Key<std::wstring>& k : TextKeys)
        if (sameText(k.name, key)) return &(settings.*k.field);
    return nullptr;
}

// Built from CurrentSettings at each call; a host is taken from a setting only for rows whose
// runHostKind is Setting.
ScriptSettings CurrentScriptSettings() {
    ScriptSettings s;
    for (const LanguageInfo& row : LanguageTable) {
        const std::size_t i = static_cast<std::size_t>(row.language);
        if (row.runHostKind == RunHostKind::Setting)
            if (const std::wstring* host = SettingText(CurrentSettings, row.runHost)) s.host[i] = *host;
        if (const std::wstring* editor = SettingText(CurrentSettings, row.externalEditorKey)) s.editor[i] = *editor;
    }
    s.codePage = static_cast<unsigned>(CurrentSettings.CodePage);
    s.amsiDllPath = AmsiDllPath;
    s.amsiAcceptedRiskLevel = CurrentSettings.AMSIAcceptedRiskLevel;
    s.programFolder = ProgramFolder();
    return s;
}

void ReadSettings() {
    std::string bytes;
    bool complete = true;
    // The bytes are decoded even when incomplete, so an oversized file still yields its first
    // part.
    if (readFile(settingsPath(), bytes, complete))
        CurrentSettings = ParseSettingsText(DecodeSettingsBytes(bytes));
    else
        CurrentSettings = NoSettingsFile();
}

// Only the seven names below are replaced, ignoring case; other %names% stay as written. Each
// later call also scans text inserted by the earlier ones. Example: '%WINDIR%\py.exe' with windir
// 'C:\Windows' gives 'C:\Windows\py.exe'.
std::wstring ExpandPathVariables(const std::wstring& value) {
    if (value.find(L'%') == std::wstring::npos) return value;
    const std::wstring userprofile = EnvironmentValue(L"userprofile"), javaHome = EnvironmentValue(L"java_home"),
                       systemroot = EnvironmentValue(L"systemroot"), windir = EnvironmentValue(L"windir"),
                       publicFolder = EnvironmentValue(L"public"), programW6432 = EnvironmentValue(L"programw6432"),
                       programX86 = EnvironmentValue(L"programfiles(x86)");
    std::wstring s = value;
    replaceAll(s, L"%userprofile%", userprofile);
    replaceAll(s, L"%java_home%", javaHome);
    replaceAll(s, L"%systemroot%", systemroot);
    replaceAll(s, L"%windir%", windir);
    // %programfiles% takes the ProgramW6432 variable; it cannot match inside %programfiles(x86)%,
    // whose '(' differs from the '%' expected there.
    replaceAll(s, L"%programfiles%", programW6432);
    replaceAll(s, L"%programfiles(x86)%", programX86);
    replaceAll(s, L"%public%", publicFolder);
    return s;
}

// Sets the four window keys in one group and writes every line back in a normal form, each ended
// by CRLF, after an opening empty line. Example: a group holding 'WindowPosX=5', given 10, 20, 300
// and 400, comes back with 'WindowPosX = 10' and the other three keys added after it.
std::wstring RewriteWindowPosition(const std::wstring& text, int x, int y, int innerWidth, int innerHeight) {
    std::vector<Line> lines = parse(text);
    // The last group of the name decides when the file is read, so that is the one written.
    size_t group = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Group && sameText(lines[i].name, L"PROGRAMCONFIGURATION")) group = i;
    // With no such group, one is added at the end, after any comments.
    if (group == lines.size()) lines.push_back({Line::Group, L"ProgramConfiguration", {}});
    const std::pair<const wchar_t*, int> values[] = {
        {L"WindowPosX", x}, {L"WindowPosY", y}, {L"WindowPosWidth", innerWidth}, {L"WindowPosHeight", innerHeight}};
    for (const auto& [key, number] : values) {
        // Recomputed for every key because an insertion shifts the group's end.
        size_t end = group + 1;
        while (end < lines.size() && lines[end].kind != Line::Group) ++end;
        size_t found = end, lastKey = group;
        for (size_t i = group + 1; i < end; ++i) {
            if (lines[i].kind != Line::Key) continue;
            lastKey = i;
            // The first match is changed, the same one ParseSettingsText reads through GroupKeys.
            if (found == end && sameText(lines[i].name, key)) found = i;
        }
        if (found != end)
            lines[found].value = std::to_wstring(number);
        else
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1),
                         {Line::Key, key, std::to_wstring(number)});
    }
    std::wstring out = L"\r\n";
    for (const Line& l : lines) {
        switch (l.kind) {
        case Line::Group:
            out += L"[" + l.name + L"]";
            break;
        case Line::Key:
            out += l.name + L" = " + l.value;
            break;
        case Line::Comment:
            out += L"; " + l.name;
            break;
        }
        out += L"\r\n";
    }
    return out;
}

namespace {
// The frame around a window's inner area, as offsets of the outer rectangle.
RECT windowFrame(HWND window) {
    RECT frame{0, 0, 0, 0};
    // Adjusting an empty rectangle leaves negative left and top, so right - left and bottom - top
    // are the frame's total width and height.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), GetMenu(window) != nullptr,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    return frame;
}
} // namespace

void SaveWindowPosition() {
    // Nothing is written when WindowPosSave is 0 or when the file is missing, unreadable or larger
    // than the limit; no file is ever created here.
    if (CurrentSettings.WindowPosSave == 0) return;
    HWND window = gui::WindowHandle(WIN_MAIN);
    if (!window) return;
    std::string bytes;
    bool complete = true;
    const std::wstring path = settingsPath();
    if (!readFile(path, bytes, complete) || !complete) return;
    // Rewritten from what was read, a file in another encoding would become garbage.
    if (!SettingsBytesAreText(bytes)) return;

    RECT outer{};
    LONGLONG innerWidth = 0, innerHeight = 0;
    if (IsIconic(window) || IsZoomed(window)) {
        // A minimised or maximised window reports no position to start from next time:
        // take the place it returns to.
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        GetWindowPlacement(window, &wp);
        outer = wp.rcNormalPosition; // work-area coordinates
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        // The offset turns work-area coordinates into screen ones: with a 40-pixel taskbar at the
        // top, work.top - monitor.top is 40 and the saved y grows by 40.
        if (GetMonitorInfoW(MonitorFromRect(&outer, MONITOR_DEFAULTTOPRIMARY), &mi))
            OffsetRect(&outer, mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top);
        RECT frame = windowFrame(window);
        innerWidth = (LONGLONG{outer.right} - outer.left) - (frame.right - frame.left);
        innerHeight = (LONGLONG{outer.bottom} - outer.top) - (frame.bottom - frame.top);
    } else {
        RECT inner{};
        GetWindowRect(window, &outer);
        GetClientRect(window, &inner);
        innerWidth = inner.right;
        innerHeight = inner.bottom;
    }
    // A rolled-up window keeps only its caption: the next start gets the height it rolls down to.
    const LONGLONG outerHeight = LONGLONG{outer.bottom} - outer.top;
    // UnrolledOuterHeight gets the outer height clamped to int; only when its answer differs is
    // the inner height derived from it.
    const int unrolled = UnrolledOuterHeight(static_cast<int>(std::clamp<LONGLONG>(outerHeight, INT_MIN, INT_MAX)));
    if (unrolled != outerHeight) {
        RECT frame = windowFrame(window);
        innerHeight = LONGLONG{unrolled} - (frame.bottom - frame.top);
    }
    // A window squeezed below its frame has no inner area, whatever the system reports.
    const auto shownSize = [](LONGLONG size) { return static_cast<int>(std::clamp<LONGLONG>(size, 0, INT_MAX)); };
    std::wstring text = RewriteWindowPosition(DecodeSettingsBytes(bytes), outer.left, outer.top, shownSize(innerWidth),
                                              shownSize(innerHeight));
    // Always written as UTF-8 with a byte-order mark, which DecodeSettingsBytes recognises on the
    // next read, whatever code page the file had before.
    std::string out = "\xEF\xBB\xBF" + ToUtf8(text);

    // Written beside the file and then put in its place, so a failed write leaves it as
    // it was; a read-only file is left alone, as a script save leaves it.
    WriteFileSafely(path, out);
}

// Appends sapfewse.ocx with exactly one backslash before it: 'C:\SAP' and 'C:\SAP\' both give
// 'C:\SAP\sapfewse.ocx', and an empty folder gives an empty path.
std::wstring SapGuiTypeLibraryPathFrom(const std::wstring& folder) {
    if (folder.empty()) return {};
    return folder.back() == L'\\' ? folder + L"sapfewse.ocx" : folder + L"\\sapfewse.ocx";
}

// The part of SapGuiTypeLibraryPath up to and including its last slash or backslash; empty when it
// has none.
std::wstring SapGuiFolder() {
    size_t slash = SapGuiTypeLibraryPath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : SapGuiTypeLibraryPath.substr(0, slash + 1);
}
