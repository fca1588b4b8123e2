// Id list files and the comparison of two screens (or of an id list and a screen).
#include "sapgui/Inspect.h"

#include "common/Text.h"

#include <unordered_map>

namespace {

// Splits an entry text into window id, caption and any later parts; entry texts join their parts
// with it.
const std::wstring kSeparator = L" = ";
// Prefix of each reported line for an object of one side that has no counterpart on the other.
const std::wstring kMissing = L"Missing or different:  ";
// Written under a pass's caption line when that pass reported nothing.
const std::wstring kNoDifferences = L"No differences detected";

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// The window's records start with the window's id; the next character ends
// that id, so wnd[1] does not take in the records of wnd[10].
bool InWindow(const std::wstring& upperId, const std::wstring& windowId) {
    // An empty window id matches no record at all.
    if (windowId.empty() || upperId.compare(0, windowId.size(), windowId) != 0) return false;
    return upperId.size() == windowId.size() || upperId[windowId.size()] == L'/';
}

// The text after the last "\" or "/", or the whole path when it has neither.
std::wstring FileNameOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// One pass: every object of `from` that passes the area filter and has no
// counterpart in `to` (same relative id, and the same type and changeability
// unless one side came from a file, which holds nothing but ids).
void Pass(const CompareSide& from, const CompareSide& to, bool idsOnly, const CompareOptions& options,
          std::vector<std::wstring>& lines) {
    // A multimap, because several records can share one relative id; any one of them that matches
    // is enough.
    std::unordered_multimap<std::wstring, const ScriptingObject*> counterparts;
    for (const auto& b : to.Records) counterparts.emplace(RelativeId(b.Id), &b);
    // Position of this pass's caption line, so the end can tell whether anything was added below
    // it.
    const size_t header = lines.size();
    lines.push_back(from.Caption + L"  >  " + to.Caption);
    for (const auto& a : from.Records) {
        // The area filter applies only to the `from` side; every record of `to` is indexed as a
        // possible counterpart.
        if (FilteredOut(a.Id, options)) continue;
        bool found = false;
        auto range = counterparts.equal_range(RelativeId(a.Id));
        for (auto it = range.first; it != range.second && !found; ++it)
            found = idsOnly || (it->second->TypeAsNumber == a.TypeAsNumber && it->second->Changeable == a.Changeable);
        if (!found) lines.push_back(kMissing + a.Id);
    }
    // Only the caption line was added, so every object of `from` found its counterpart.
    if (lines.size() == header + 1) lines.push_back(kNoDifferences);
}

} // namespace

// ---- Id list files ------------------------------------------------------------------

std::wstring IdsFile::BuildText(const std::vector<ScriptingObject>& list, const ScriptingObject& window,
                                bool userArea) {
    // With userArea only objects under the window's "/usr/" are listed, e.g.
    // "/app/con[0]/ses[0]/wnd[0]/usr/" instead of the bare window id.
    const std::wstring wanted = userArea ? window.Id + L"/usr/" : window.Id;
    std::wstring text;
    // No window id gives an empty text rather than a list of every record.
    if (window.Id.empty()) return text;
    for (const auto& r : list)
        if (r.IsNwbc == window.IsNwbc && Contains(r.Id, wanted)) text += r.Id + L"\r\n";
    return text;
}

bool IdsFile::Write(const std::wstring& path, const std::wstring& text) {
    // The file holds the text in the ANSI code page.
    const std::string bytes = ToCodePage(CP_ACP, text);
    // A non-empty text that converts to nothing is a failed conversion.
    if (!text.empty() && bytes.empty()) return false;
    // Write beside the target first, so a failed write never costs the old file.
    size_t cut = path.find_last_of(L"\\/");
    // The folder keeps its trailing separator; "." is used when the path names no folder.
    std::wstring folder = cut == std::wstring::npos ? L"." : path.substr(0, cut + 1);
    wchar_t temp[MAX_PATH + 16] = L"";
    // GetTempFileNameW takes folders of at most MAX_PATH - 14 characters; with unique 0 it also
    // creates the empty file under a new name.
    if (folder.size() >= MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"vq", 0, temp)) return false;
    // Reopens that file truncated and unshared for the write.
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(temp);
        return false;
    }
    DWORD written = 0;
    // An empty text writes nothing and leaves an empty file that still replaces the target.
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    // The handle is closed even after a failed write, and must be before the move.
    ok = CloseHandle(file) && ok;
    if (ok) ok = MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
    // Any failure removes the temporary file; the target stays as it was.
    if (!ok) DeleteFileW(temp);
    return ok;
}

std::vector<std::wstring> IdsFile::Parse(const std::string& bytes) {
    std::vector<std::wstring> ids;
    // Editors that save UTF-8 may put a byte-order mark first: it is no part of the first id.
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r') --stop; // the writer ends lines with CR LF
        if (stop > start) {
            std::wstring line = FromUtf8(bytes.data() + start, stop - start);
            // A line never keeps a NUL character: each becomes U+FFFD.
            for (auto& c : line)
                if (c == L'\0') c = 0xFFFD;
            if (!line.empty()) ids.push_back(line);
        }
        // Steps past the LF; for a last line without LF, end equals the size and the loop ends.
        start = end + 1;
    }
    return ids;
}

bool IdsFile::Read(const std::wstring& path, std::vector<std::wstring>& ids) {
    // Every failure leaves `ids` empty; an empty file also counts as a failure.
    ids.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // An id list is small; a file of a gigabyte or more is none.
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart >= (1LL << 30)) {
        CloseHandle(file);
        return false;
    }
    std::string bytes;
    bool ok = true;
    try {
        // A failed allocation becomes a false return instead of an exception.
        bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    DWORD got = 0;
    ok = ok && ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    if (!ok) return false;
    // Keeps only the bytes actually read.
    bytes.resize(got);
    ids = Parse(bytes);
    return true;
}

// ---- Comparison ----------------------------------------------------------------------

std::wstring UpperText(const std::wstring& text) {
    std::wstring upper = text;
    if (!upper.empty()) CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    return upper;
}

// "/app/con[0]/ses[1]/wnd[0] = ABC(2) PROGRAM1 100" gives "/app/con[0]/ses[1]/wnd[0]"; without a
// separator the whole entry is the id.
std::wstring EntryWindowId(const std::wstring& entry) { return entry.substr(0, entry.find(kSeparator)); }

// For the example above the caption is "ABC(2) PROGRAM1 100"; with a second " = " it stops there,
// and without any it is empty.
std::wstring EntryCaption(const std::wstring& entry) {
    size_t at = entry.find(kSeparator);
    if (at == std::wstring::npos) return L"";
    at += kSeparator.size();
    size_t next = entry.find(kSeparator, at);
    return entry.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at);
}

std::wstring RelativeId(const std::wstring& id) {
    // Found case-insensitively, returned in the id's own case: "/app/con[0]/ses[1]/wnd[0]/usr"
    // gives "wnd[0]/usr", so screens of different sessions can match; an id without "/wnd[" stays
    // whole.
    size_t at = LowerText(id).find(L"/wnd[");
    return at == std::wstring::npos ? id : id.substr(at + 1);
}

bool FilteredOut(const std::wstring& id, const CompareOptions& options) {
    const std::wstring lower = LowerText(id);
    // An area is dropped only when its option is off, judged from the lower-cased id.
    return (!options.MenuBar && Contains(lower, L"/mbar")) || (!options.ToolBars && Contains(lower, L"/tbar[")) ||
           (!options.User && Contains(lower, L"/usr/")) || (!options.Title && Contains(lower, L"/titl")) ||
           (!options.StatusBar && Contains(lower, L"/sbar"));
}

CompareSide ScreenSide(const std::wstring& entry, const std::vector<ScriptingObject>& list) {
    CompareSide side;
    // Record ids are upper-cased only for the window test; the records keep their own case.
    const std::wstring windowId = UpperText(EntryWindowId(entry));
    side.Caption = UpperText(EntryCaption(entry));
    for (const auto& r : list)
        if (InWindow(UpperText(r.Id), windowId)) side.Records.push_back(r);
    return side;
}

bool ScreenASide(const std::wstring& text, const std::vector<ScriptingObject>& list, CompareSide& side) {
    // Case-sensitive prefix test; any other text is taken as the path of an id list file.
    if (text.compare(0, 8, L"/app/con") == 0) {
        side = ScreenSide(text, list);
        return true;
    }
    std::vector<std::wstring> ids;
    // A failed read returns false and leaves `side` as it was.
    if (!IdsFile::Read(text, ids)) return false;
    side = CompareSide();
    for (auto& id : ids) {
        ScriptingObject r;
        r.Id = std::move(id);
        side.Records.push_back(std::move(r));
    }
    // Records from a file carry nothing but their id, which is why FromFile lets Pass compare ids
    // only.
    side.Caption = UpperText(FileNameOf(text));
    side.FromFile = true;
    return true;
}

std::vector<std::wstring> CompareLines(const CompareSide& a, const CompareSide& b, const CompareOptions& options) {
    std::vector<std::wstring> lines;
    Pass(a, b, a.FromFile, options, lines);
    if (options.BothDirections) {
        // A blank line separates the two passes.
        lines.push_back(L"");
        Pass(b, a, a.FromFile, options, lines);
    }
    return lines;
}
