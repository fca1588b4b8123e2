/*
 * Binds the description and coclass lookup to the real platform through an OleTypeLibAccess made
 * per call.
 */
#include "typelib/TypeLibInfo.h"

#include "typelib/OleTypeLibAccess.h"

namespace TypeLibInfo {

std::wstring DescribeTypeLibrary(const std::wstring& path) {
    OleTypeLibAccess api;
    return DescribeTypeLibrary(api, path);
}

// A null library gives "" at once; Wrap takes no reference, so the caller keeps its own.
std::wstring FindCoClassOfInterface(ITypeLib* library, const std::wstring& interfaceName) {
    if (!library) return L"";
    OleTypeLibAccess api;
    return FindCoClassOfInterface(api, OleTypeLibAccess::Wrap(library), interfaceName);
}

} // namespace TypeLibInfo
