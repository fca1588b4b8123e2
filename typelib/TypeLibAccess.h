// The OLE Automation and registry operations that the type library reader
// needs, behind an interface of its own: the text building runs over real
// type libraries (OleTypeLibAccess) and over plain in-memory fakes alike.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace TypeLibInfo {

struct OpaqueLib;
struct OpaqueInfo;
using LibHandle = OpaqueLib*;   // a loaded type library
using InfoHandle = OpaqueInfo*; // one type information

// Type kinds, variable kinds, invocation kinds and type codes as the
// platform numbers them.
enum : int {
    KindEnum = 0,
    KindRecord = 1,
    KindModule = 2,
    KindInterface = 3,
    KindDispatch = 4,
    KindCoClass = 5,
    KindAlias = 6,
    KindUnion = 7
};
enum : int { VarPerInstance = 0, VarStatic = 1, VarConst = 2, VarDispatch = 3 };
enum : int { InvokeFunc = 1, InvokePropertyGet = 2, InvokePropertyPut = 4, InvokePropertyPutRef = 8 };
enum : int { TypeCodePtr = 26 };
constexpr int MemberIdNil = -1;

// A type description as a chain of type codes: entry 0 is the type's own
// code; when entry k is a pointer, entry k + 1 is the code it points to.
// Codes are signed 16-bit values widened to int. Kept inline (a corrupted
// library is cut off at kMaxLength), so that descriptions filled again and
// again for every member allocate nothing.
class TypeChain {
public:
    static constexpr int kMaxLength = 64;
    TypeChain() = default;
    TypeChain(std::initializer_list<int> codes) {
        for (int c : codes) push_back(c);
    }
    bool empty() const { return length_ == 0; }
    int size() const { return length_; }
    int operator[](int k) const { return codes_[k]; }
    int front() const { return codes_[0]; }
    void clear() { length_ = 0; }
    // False when the chain is full.
    bool push_back(int code) {
        if (length_ == kMaxLength) return false;
        codes_[length_++] = static_cast<short>(code);
        return true;
    }

private:
    short codes_[kMaxLength] = {};
    int length_ = 0;
};

struct TypeAttrData {
    std::wstring guidText; // registry form with braces; "" when not delivered or not asked for
    int funcCount = 0;
    int varCount = 0;
    int implTypeCount = 0;
};

// The descriptions below are filled in place: a caller that keeps one and
// passes it again and again reuses its buffers.
struct VarDescData {
    int memberId = 0;
    int varKind = VarPerInstance;
    TypeChain type;
    bool hasValueText = false; // constant whose value converted to text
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

// A text written piece by piece through a cursor into memory reserved ahead.
// Most pieces are a few characters long, and the C runtime's memcpy is slow
// for those, so short pieces are copied in fixed-size blocks instead.
class TextBuilder {
public:
    void Reserve(size_t characters) { text_.reserve(characters); }
    void Clear() { used_ = 0; }
    size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    std::wstring_view view() const { return std::wstring_view(text_.data(), used_); }

    void Append(wchar_t c) {
        if (used_ == text_.size()) Grow(1);
        text_[used_++] = c;
    }
    void Append(const wchar_t* chars, size_t count) {
        if (count > text_.size() - used_) Grow(count);
        CopyChars(&text_[used_], chars, count);
        used_ += count;
    }
    void Append(std::wstring_view s) { Append(s.data(), s.size()); }

    // The text written; the builder is empty afterwards.
    std::wstring Take() {
        text_.resize(used_);
        used_ = 0;
        return std::move(text_);
    }

private:
    static void CopyChars(wchar_t* to, const wchar_t* from, size_t count) {
        if (count > 64) {
            std::memcpy(to, from, count * sizeof(wchar_t));
            return;
        }
        for (; count >= 8; count -= 8, to += 8, from += 8) std::memcpy(to, from, 8 * sizeof(wchar_t));
        if (count >= 4) {
            std::memcpy(to, from, 4 * sizeof(wchar_t));
            count -= 4, to += 4, from += 4;
        }
        if (count >= 2) {
            std::memcpy(to, from, 2 * sizeof(wchar_t));
            count -= 2, to += 2, from += 2;
        }
        if (count) *to = *from;
    }
    // Makes room for `count` more characters and as many again as there are
    // (from 64 up to a block), within the reserved memory as long as it lasts.
    void Grow(size_t count);

    std::wstring text_; // characters [0, used_) are written; the rest is room
    size_t used_ = 0;
};

// The names of one member in one buffer: its own first, then its parameters'.
class NameList {
public:
    int size() const { return static_cast<int>(ends_.size()); }
    std::wstring_view operator[](int k) const {
        const size_t from = k == 0 ? 0 : ends_[k - 1];
        return std::wstring_view(chars_).substr(from, ends_[k] - from);
    }
    void clear() {
        chars_.clear();
        ends_.clear();
    }
    void push_back(std::wstring_view name) {
        chars_.append(name);
        ends_.push_back(chars_.size());
    }

private:
    std::wstring chars_;
    std::vector<size_t> ends_;
};

// Every handle obtained through this interface must be given back through
// the matching Release call; descriptions are copied out and need nothing.
// The Append operations add a name to the end of `text` and add nothing
// when the platform does not deliver it.
class TypeLibAccess {
public:
    virtual ~TypeLibAccess() = default;

    virtual bool LoadTypeLib(const std::wstring& path, LibHandle* lib) = 0;
    virtual void ReleaseTypeLib(LibHandle lib) = 0;
    virtual int TypeInfoCount(LibHandle lib) = 0;
    virtual bool GetTypeInfo(LibHandle lib, int index, InfoHandle* info) = 0;
    virtual bool GetTypeInfoType(LibHandle lib, int index, int* kind) = 0;
    // Name of type `index` as the library documents it.
    virtual void AppendTypeName(LibHandle lib, int index, TextBuilder* text) = 0;

    virtual void ReleaseTypeInfo(InfoHandle info) = 0;
    // False when the attribute is not delivered. The GUID's text is made only
    // when asked for (coclasses: their ProgID is looked up by it).
    virtual bool GetTypeAttr(InfoHandle info, bool withGuidText, TypeAttrData* attr) = 0;
    virtual bool GetVarDesc(InfoHandle info, int index, VarDescData* var) = 0;
    virtual bool GetFuncDesc(InfoHandle info, int index, FuncDescData* func) = 0;
    // Up to maxNames names of a member (its own first, then its parameters');
    // `names` is emptied first.
    virtual void GetNames(InfoHandle info, int memberId, int maxNames, NameList* names) = 0;
    // Documented name of a member, or of the type itself for MemberIdNil.
    virtual void AppendMemberName(InfoHandle info, int memberId, TextBuilder* text) = 0;
    virtual bool GetRefTypeOfImplType(InfoHandle info, int index, unsigned long* refType) = 0;
    virtual bool GetRefTypeInfo(InfoHandle info, unsigned long refType, InfoHandle* ref) = 0;

    // Text of the first value of a key under HKEY_CLASSES_ROOT; false when the
    // key does not open or the value does not read as text.
    virtual bool ReadFirstClassesValue(const std::wstring& keyPath, std::wstring* text) = 0;
};

} // namespace TypeLibInfo
