// Describes a COM type library as one text of ";"-separated entries: the
// ProgIDs of its coclasses in "[" "]", then per interface, dispatch
// interface and named enumeration a header ("{Class ...}", "{Interface ...}",
// "{Enumeration ...}") followed by its "Const ", "Property ", "Method ",
// "Property Get " and "Property Set " lines.
#pragma once

#include <string>

#include "typelib/TypeLibAccess.h"

struct ITypeLib;

namespace TypeLibInfo {

// The whole description of the type library file at `path`; "" when the file
// does not load or holds no type.
std::wstring DescribeTypeLibrary(const std::wstring& path);

// Name of the first coclass, in library order, that lists an implemented
// type named exactly `interfaceName`; "" when none does.
std::wstring FindCoClassOfInterface(ITypeLib* library, const std::wstring& interfaceName);

// " As " + the name of a type code, or " Unknown" for any code without one.
// The code is a signed 16-bit value widened to int.
std::wstring VarTypeToText(int code);

// The same operations over any implementation of the platform operations.
std::wstring DescribeTypeLibrary(TypeLibAccess& api, const std::wstring& path);
std::wstring FindCoClassOfInterface(TypeLibAccess& api, LibHandle library, const std::wstring& interfaceName);

} // namespace TypeLibInfo
