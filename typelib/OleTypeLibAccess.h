// TypeLibAccess over the real OLE Automation type library interfaces and the
// registry.
#pragma once

#include "typelib/TypeLibAccess.h"

// Adapts TypeLibAccess to the OLE Automation interfaces: a handle is the ITypeLib or ITypeInfo
// pointer itself, cast back by Lib and Info. Each platform call in the implementation runs under a
// per-thread guard, so a fault inside a broken library makes only that call fail, and descriptions
// are copied out and given back under that guard.
struct ITypeLib;
struct ITypeInfo;

namespace TypeLibInfo {

class OleTypeLibAccess : public TypeLibAccess {
public:
    // Handles for libraries and type informations obtained elsewhere; the
    // caller keeps its own reference.
    static LibHandle Wrap(ITypeLib* lib) { return reinterpret_cast<LibHandle>(lib); }
    static ITypeLib* Lib(LibHandle lib) { return reinterpret_cast<ITypeLib*>(lib); }
    static ITypeInfo* Info(InfoHandle info) { return reinterpret_cast<ITypeInfo*>(info); }

    // False when the load fails or faults; on true the handle holds the library's one reference,
    // given back by ReleaseTypeLib.
    bool LoadTypeLib(const std::wstring& path, LibHandle* lib) override;
    void ReleaseTypeLib(LibHandle lib) override;
    int TypeInfoCount(LibHandle lib) override;
    bool GetTypeInfo(LibHandle lib, int index, InfoHandle* info) override;
    bool GetTypeInfoType(LibHandle lib, int index, int* kind) override;
    void AppendTypeName(LibHandle lib, int index, TextBuilder* text) override;

    void ReleaseTypeInfo(InfoHandle info) override;
    bool GetTypeAttr(InfoHandle info, bool withGuidText, TypeAttrData* attr) override;
    bool GetVarDesc(InfoHandle info, int index, VarDescData* var) override;
    bool GetFuncDesc(InfoHandle info, int index, FuncDescData* func) override;
    // Up to 32 names use stack slots and more take the heap; every slot is freed afterwards, even
    // past the count reported.
    void GetNames(InfoHandle info, int memberId, int maxNames, NameList* names) override;
    void AppendMemberName(InfoHandle info, int memberId, TextBuilder* text) override;
    bool GetRefTypeOfImplType(InfoHandle info, int index, unsigned long* refType) override;
    bool GetRefTypeInfo(InfoHandle info, unsigned long refType, InfoHandle* ref) override;

    bool ReadFirstClassesValue(const std::wstring& keyPath, std::wstring* text) override;
};

} // namespace TypeLibInfo
