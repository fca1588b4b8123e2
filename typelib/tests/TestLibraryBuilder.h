// Writes the odd-case type library that the real-library tests describe, and
// the registry entries of its coclasses.
#pragma once

#include <string>

namespace testlib {

// Writes the library to `path`; false with a reason in `error` when the
// platform refuses any step.
bool WriteOddCaseLibrary(const std::wstring& path, std::string* error);

// Adds (or removes) the HKEY_CLASSES_ROOT entries of the library's coclasses.
bool RegisterProgIds(std::string* error);
void UnregisterProgIds();

} // namespace testlib
