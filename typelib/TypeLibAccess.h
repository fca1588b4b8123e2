// The OLE Automation and registry operations that the type library reader
// needs, behind an interface of its own: the text building runs over real
// type libraries (OleTypeLibAccess) and over plain in-memory fakes alike.
#pragma once

#include <string>
#include <vector>

namespace TypeLibInfo {

struct OpaqueLib;
struct OpaqueInfo;
using LibHandle = OpaqueLib*;    // a loaded type library
using InfoHandle = OpaqueInfo*;  // one type information

// Type kinds, variable kinds, invocation kinds and type codes as the
// platform numbers them.
enum : int {
  KindEnum = 0, KindRecord = 1, KindModule = 2, KindInterface = 3,
  KindDispatch = 4, KindCoClass = 5, KindAlias = 6, KindUnion = 7
};
enum : int { VarPerInstance = 0, VarStatic = 1, VarConst = 2, VarDispatch = 3 };
enum : int { InvokeFunc = 1, InvokePropertyGet = 2, InvokePropertyPut = 4, InvokePropertyPutRef = 8 };
enum : int { TypeCodePtr = 26 };
constexpr int MemberIdNil = -1;

// A type description as a chain of type codes: entry 0 is the type's own
// code; when entry k is a pointer, entry k + 1 is the code it points to.
// Codes are signed 16-bit values widened to int.
using TypeChain = std::vector<int>;

struct TypeAttrData {
  std::wstring guidText;  // registry form with braces, "" when not delivered
  int funcCount = 0;
  int varCount = 0;
  int implTypeCount = 0;
};

struct VarDescData {
  int memberId = 0;
  int varKind = VarPerInstance;
  TypeChain type;
  bool hasValueText = false;  // constant whose value converted to text
  std::wstring valueText;
};

struct ParamData {
  unsigned flags = 0;
  TypeChain type;
};

struct FuncDescData {
  int memberId = 0;
  int invokeKind = InvokeFunc;
  std::vector<ParamData> params;
  TypeChain result;
};

// Every handle obtained through this interface must be given back through
// the matching Release call; descriptions are copied out and need nothing.
class TypeLibAccess {
 public:
  virtual ~TypeLibAccess() = default;

  virtual bool LoadTypeLib(const std::wstring& path, LibHandle* lib) = 0;
  virtual void ReleaseTypeLib(LibHandle lib) = 0;
  virtual int TypeInfoCount(LibHandle lib) = 0;
  virtual bool GetTypeInfo(LibHandle lib, int index, InfoHandle* info) = 0;
  virtual bool GetTypeInfoType(LibHandle lib, int index, int* kind) = 0;
  // Name of type `index` as the library documents it; "" when not delivered.
  virtual std::wstring TypeName(LibHandle lib, int index) = 0;

  virtual void ReleaseTypeInfo(InfoHandle info) = 0;
  // False when the attribute is not delivered.
  virtual bool GetTypeAttr(InfoHandle info, TypeAttrData* attr) = 0;
  virtual bool GetVarDesc(InfoHandle info, int index, VarDescData* var) = 0;
  virtual bool GetFuncDesc(InfoHandle info, int index, FuncDescData* func) = 0;
  // Up to maxNames names of a member (its own first, then its parameters').
  virtual std::vector<std::wstring> GetNames(InfoHandle info, int memberId, int maxNames) = 0;
  // Documented name of a member, or of the type itself for MemberIdNil;
  // "" when not delivered.
  virtual std::wstring MemberName(InfoHandle info, int memberId) = 0;
  virtual bool GetRefTypeOfImplType(InfoHandle info, int index, unsigned long* refType) = 0;
  virtual bool GetRefTypeInfo(InfoHandle info, unsigned long refType, InfoHandle* ref) = 0;

  // Text of the first value of a key under HKEY_CLASSES_ROOT; false when the
  // key does not open or the value does not read as text.
  virtual bool ReadFirstClassesValue(const std::wstring& keyPath, std::wstring* text) = 0;
};

}  // namespace TypeLibInfo
