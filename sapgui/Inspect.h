// Looking into one session or screen of SAP GUI: connection and session
// indices, session information, the screen key, the comparison of two
// screens (or of an id list file and a screen) and the state dump of one
// object. Window-free: the pages show the results.
#pragma once

#include "autocom/AutoCom.h"
#include "sapgui/ScriptingObject.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Connection and session lookup ------------------------------------------
// "/" + fields 2 and 3 (connection) or 2 to 4 (session) of a "/"-separated
// window id or session choice text: /app/con[0] and /app/con[0]/ses[1].
std::wstring ConnectionPathOf(const std::wstring& idOrEntry);
std::wstring SessionPathOf(const std::wstring& idOrEntry);

// The 0-based position of the connection (among the engine's connections) or
// session (within its connection) whose id equals `path` without regard to
// case, as decimal text; "" when there is none or SAP GUI cannot be reached.
// isNwbc 0 binds "SAPGUI", 1 "SAPGUISERVER"; no fall-back. Each call binds its
// own root on the calling thread, so workers may call them.
std::wstring GetConnectionIndex(const std::wstring& path, uint8_t isNwbc);
std::wstring GetSessionIndex(const std::wstring& path, uint8_t isNwbc);

// What the information box shows of one session.
struct SessionInformation {
    std::wstring SystemName;
    long long SessionNumber = 0;
    std::wstring Client, User, Language, Program;
    long long ScreenNumber = 0;
    std::wstring Transaction;
    long long IsLowSpeedConnection = 0;
    std::wstring ApplicationServer, MessageServer, Group;
    long long SystemNumber = 0;
};

// The lines of the information box, each ended by CR LF; the three server
// lines only when they are not empty.
std::wstring SessionInformationText(const SessionInformation& info);
// Reads the information of the session that holds `id`; false when any step fails.
bool ReadSessionInformation(const std::wstring& id, uint8_t isNwbc, SessionInformation& info);
// System name + "_" + program + "_" + screen number of the session holding
// `id`; "" on any failure.
std::wstring GetScreenKey(const std::wstring& id, uint8_t isNwbc);

// ---- Id list files --------------------------------------------------------------
// One object id per line, each line ended by CR LF, 8-bit text in the system
// code page without a byte-order mark. Read back as UTF-8, line by line,
// empty lines skipped.
struct IdsFile {
    // The ids of the window's objects in list order: with userArea, those whose
    // id contains the window id + "/usr/"; else those containing the window id.
    // Only records with the window record's NWBC flag count. Each id ends in CR LF.
    static std::wstring BuildText(const std::vector<ScriptingObject>& list, const ScriptingObject& window,
                                  bool userArea);
    // Writes the text in the system code page. An existing file is replaced
    // only once the new content is complete; false when nothing was written.
    static bool Write(const std::wstring& path, const std::wstring& text);
    // The non-empty lines of a file's bytes, decoded as UTF-8 (bytes that are no
    // UTF-8 become U+FFFD, and so do NUL characters, which no id holds).
    static std::vector<std::wstring> Parse(const std::string& bytes);
    // False when the file is missing, empty, a folder or cannot be read.
    static bool Read(const std::wstring& path, std::vector<std::wstring>& ids);
};

// ---- Screen comparison ------------------------------------------------------------
// The area checks 194-198 and the both-directions check 199.
struct CompareOptions {
    bool MenuBar = false, Title = false, User = true, ToolBars = false, StatusBar = false;
    bool BothDirections = false;
};

struct CompareSide {
    std::vector<ScriptingObject> Records;
    std::wstring Caption;
    bool FromFile = false;
};

// Upper case over the whole UTF-16 range.
std::wstring UpperText(const std::wstring& text);
// Fields of a screen choice text split at " = ": the window id and the caption.
std::wstring EntryWindowId(const std::wstring& entry);
std::wstring EntryCaption(const std::wstring& entry);
// The id from its window part on ("wnd[0]/usr/..."); the whole id when it has no "/wnd[".
std::wstring RelativeId(const std::wstring& id);
// True when the id lies in an area whose check is off.
bool FilteredOut(const std::wstring& id, const CompareOptions& options);
// The records of the window named by a screen choice text (its window id,
// upper-cased, is a prefix of the upper-cased id), with the caption.
CompareSide ScreenSide(const std::wstring& entry, const std::vector<ScriptingObject>& list);
// Screen A: a screen choice text (it begins with "/app/con") or an id list
// file; false when it is neither.
bool ScreenASide(const std::wstring& text, const std::vector<ScriptingObject>& list, CompareSide& side);
// The output lines: header, the missing or different objects (or
// "No differences detected"), and with BothDirections the reverse pass after an empty line.
std::vector<std::wstring> CompareLines(const CompareSide& a, const CompareSide& b, const CompareOptions& options);

// ---- Object state dump --------------------------------------------------------------
// Collects the dump lines of a state collection, depth first. Opcodes
// ("GPR", "MR", "GP", "M") stand flush left and, except at the very start of
// the output, behind an empty line; values are indented by two blanks.
class DumpWriter {
public:
    explicit DumpWriter(bool outputHasText = false) : hasText_(outputHasText) {}
    void Add(const std::wstring& element);
    const std::vector<std::wstring>& Lines() const { return lines_; }
    // The lines joined by CR LF.
    std::wstring Text() const;

private:
    bool hasText_;
    std::vector<std::wstring> lines_;
};

// The session choice text decides the root (" (NWBC)" at its end: "SAPGUISERVER")
// and completes an id given relative to its window. False when nothing could be dumped.
bool DumpObjectState(const std::wstring& sessionEntry, const std::wstring& id, const std::wstring& innerObject,
                     DumpWriter& out);
// Walks a collection of collections and texts into `out`; does not take it over.
void DumpStateCollection(AutoComObject* collection, DumpWriter& out);
