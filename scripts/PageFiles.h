// Files of the free-text editor pages ("Composer" and "Notes"): how a file's
// bytes become editor text and back, a write that never leaves a half-written
// target, and the converter of C# WebDriver code to PowerShell convention.
// Window-free: the shell owns the dialogs, boxes and editors.
#pragma once

#include <string>

// A file's bytes as UTF-8 editor text. A byte-order mark decides the form
// (UTF-32 LE/BE, UTF-16 LE/BE, UTF-8); a file without one is 8-bit text in the
// system code page. Returns whether the file had a mark. Line ends, zero
// characters and everything after them are kept.
bool DecodePageFile(const std::string& bytes, std::string& utf8);

// Editor text as file bytes: EF BB BF and the UTF-8 text when `withMark`, else
// the text in the system code page without a mark (characters the code page
// lacks become what the system conversion makes of them).
std::string EncodePageFile(const std::string& utf8, bool withMark);

// The whole file; false for a missing path, a folder or a file that cannot be read.
bool ReadPageFile(const std::wstring& path, std::string& bytes);

// Writes `bytes` to a new file in the target's folder and only then puts it in
// place of the target. False when that fails (folder missing or not writable,
// target read-only or a folder, disk full); the target is then as it was.
bool WritePageFileSafely(const std::wstring& path, const std::string& bytes);

// Every "driver.FindElement(By." (any letter case) becomes
// "$script:driver.FindElementBy", then every "))." (any case) becomes ").".
std::wstring CSharpToPowerShellText(const std::wstring& text);
