// Script files of the recorder editor: how their bytes become editor text and
// back, where they are saved, the rescue file after a fatal error, and the
// hand-over file of the external editor.
//
// Everything here works on bytes, texts and paths; the dialogs, message boxes
// and the editor window belong to the shell, which calls in here.
#pragma once

#include "scripts/LanguageTable.h"

#include <cstddef>
#include <string>

// ---- Text in 8-bit code pages ------------------------------------------------
// Code page number of the system's ANSI code page (CP_ACP).
constexpr unsigned SystemCodePage = 0;

// The UTF-8 of each byte of a single-byte code page, made by the system's own
// conversion of all 256 bytes, so undefined bytes map as the system maps them.
struct CodePageByteTable {
    unsigned char length[256]; // 1 to 3
    char utf8[256][3];
    bool asciiKept; // every byte below 0x80 is its own UTF-8
};
// False for a code page that is not single-byte or not known to the system.
bool MakeCodePageByteTable(unsigned codePage, CodePageByteTable& table);

// 8-bit text in `codePage` as UTF-8. False when the code page is not one the
// system knows.
bool Utf8FromCodePage(const char* bytes, std::size_t count, unsigned codePage, std::string& utf8);
// UTF-8 text in `codePage`. Characters the code page lacks become its default
// character (for Windows-1252 the question mark); `lossy` tells whether any did.
// False when the code page is not one the system knows.
bool CodePageFromUtf8(const std::string& utf8, unsigned codePage, std::string& bytes, bool* lossy = nullptr);

// ---- Loading -------------------------------------------------------------------
// How a file's bytes are read, decided by its first bytes.
enum class FileTextForm {
    Utf8,     // EF BB BF
    Utf32Le,  // FF FE 00 00
    Utf16Le,  // FF FE
    Utf32Be,  // 00 00 FE FF
    Utf16Be,  // FE FF
    CodePage, // no byte-order mark: 8-bit text in the CodePage setting's code page
};
struct FileTextKind {
    FileTextForm form;
    std::size_t markLength;
};
FileTextKind DetectFileText(const std::string& bytes);

// A script file's bytes as UTF-8 editor text: the byte-order mark decides, a
// file without one is 8-bit text in `codePage`, and the text ends at its first
// zero character. False when `codePage` is unknown to the system.
bool DecodeScriptFile(const std::string& bytes, unsigned codePage, std::string& utf8);

// The lines of UTF-8 text as the editor makes them: its line ends (LF, CR LF
// and a lone CR), and the length in bytes of its longest line, line end included.
struct TextLines {
    std::size_t ends = 0;
    std::size_t longest = 0;
};
TextLines MeasureLines(const char* text, std::size_t count);

// The same text handed out in pieces, so that no full-size copy of it is
// made: UTF-8 after its mark is one piece, the file's own bytes; 8-bit text in
// a single-byte code page is converted piece by piece through the code page's
// byte table; any other form is converted whole into one piece. The bytes
// must stay as they are while the reader is used.
class ScriptTextReader {
public:
    // False when the text is 8-bit and `codePage` is unknown to the system.
    bool Start(const std::string& bytes, unsigned codePage);
    // The whole text's length in bytes.
    std::size_t Size() const { return size_; }
    // Its lines as MeasureLines measures them; asked before the first piece.
    TextLines Lines() const;
    // Whether the pieces still come from the file's bytes; when not, the
    // caller may free them before the text goes anywhere.
    bool ReadsBytes() const { return next_ != end_; }
    // The next piece of the text, valid until the next call; false once all is given.
    bool Next(const char*& data, std::size_t& count);

private:
    static constexpr std::size_t PieceInput = 1 << 18;
    std::size_t size_ = 0;
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
    bool throughTable_ = false;
    CodePageByteTable table_{};
    std::string piece_;
    std::string whole_;
    bool wholeGiven_ = true;
};

// Whether the text after the byte-order mark holds a zero character (a zero
// unit of its form), so that DecodeScriptFile would not give the whole file.
bool HasZeroCharacter(const std::string& bytes);

enum class FileResult { Ok, CannotOpen, CannotCreate };

// The whole file; CannotOpen for a missing path, a folder or a file that cannot
// be read (also one too large to hold in memory). The shell's FileExists is the
// test for "File does not exists".
FileResult ReadWholeFile(const std::wstring& path, std::string& bytes);

// ---- Saving --------------------------------------------------------------------
// The bytes of a file in `encoding`: EF BB BF and UTF-8, or 8-bit text without
// mark in the system code page or in `codePage` (see CodePageFromUtf8 for the
// characters a code page lacks). False when the code page is unknown.
bool EncodeScriptText(const std::string& utf8, ScriptEncoding encoding, unsigned codePage, std::string& bytes,
                      bool* lossy = nullptr);

// Writes `bytes` to a new file in the target's folder and only then puts it in
// place of the target, so a failure never leaves the target half-written or
// empty. CannotCreate when the file cannot be made or written (folder missing
// or not writable, target read-only, locked or a folder, disk full); the
// target is then as it was.
FileResult WriteFileSafely(const std::wstring& path, const std::string& bytes);

// The path a save goes to, from the save dialog's answer: "" for an empty or
// blank answer; else, when the file name's extension (after its last dot)
// differs from the language's SaveExtensionWord without regard to case, "."
// and the language's Extension appended.
std::wstring ScriptSavePath(const std::wstring& chosen, ScriptLanguage language);

// ---- Rescue file ---------------------------------------------------------------
// Gives the recorder editor's text as UTF-8; "" when there is no editor.
using PanicTextProvider = std::string (*)();
// Registered by whoever owns the recorder editor; nullptr removes it.
void SetPanicTextProvider(PanicTextProvider provider);
// Appends CR LF and the provider's text, in the system code page, to
// "Panic.sav" in `programFolder` (created when missing). Without a provider
// nothing is written. Reports nothing, from any thread.
void PanicSave(const std::wstring& programFolder);

// ---- External editor -----------------------------------------------------------
// tempFolder + "Velquin_EditScript." + the language's extension.
std::wstring EditorFilePath(const std::wstring& tempFolder, ScriptLanguage language);
// The editor command and the file, each in double quotes, with one blank between.
std::wstring EditorCommandLine(const std::wstring& editorCommand, const std::wstring& filePath);
// The folder part of the editor command with its final backslash; "" for a bare
// program name (the editor then keeps the program's current folder).
std::wstring EditorWorkingFolder(const std::wstring& editorCommand);
// Starts the editor on the file without waiting; false when it cannot be started.
bool StartExternalEditor(const std::wstring& editorCommand, const std::wstring& filePath);
