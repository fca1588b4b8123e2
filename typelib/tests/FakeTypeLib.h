// An in-memory type library behind TypeLibAccess, with switches for every
// platform failure and a count of the handles it has handed out.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "typelib/TypeLibAccess.h"

namespace TypeLibInfo {
namespace fake {

// One function as the fake reports it. The description and names come from these fields.
struct Func {
    int memberId = 0;
    int invokeKind = InvokeFunc;
    std::wstring name;
    std::vector<ParamData> params;
    std::vector<std::wstring> paramNames; // fewer names than parameters: the rest are missing
    TypeChain result{24};
    // descFails makes GetFuncDesc fail for this function; namesFail makes GetNames return an empty
    // list for it.
    bool descFails = false;
    bool namesFail = false;
};

struct Var {
    int memberId = 0;
    int varKind = VarConst;
    std::wstring name;
    TypeChain type{3};
    // When converts is false, or the variable is not a constant, no value text is reported and
    // value is ignored.
    bool converts = true;
    std::wstring value;
    bool descFails = false;
};

// Implemented-type entries of a coclass.
constexpr int kRefFails = -1;     // GetRefTypeOfImplType fails
constexpr int kRefZero = -2;      // reference handle 0
constexpr int kRefInfoFails = -3; // GetRefTypeInfo fails

struct Type {
    int kind = KindDispatch;
    std::wstring name;        // as the library documents it
    bool nameMissing = false; // the library delivers no name
    std::wstring guid;
    std::vector<Var> vars;
    std::vector<Func> funcs;
    // Real indices are handed out as reference handles shifted by one, so handle 0 stays distinct
    // from type 0.
    std::vector<int> implements; // type indices, or one of the kRef values
    bool infoFails = false, attrFails = false, kindFails = false;
};

struct Library {
    std::vector<Type> types;
    bool loadFails = false;
    // A non-zero override can claim more types than exist, or a negative count. Indices past the
    // real types fail through valid().
    int countOverride = 0;                              // used when non-zero, e.g. a negative count
    // Looked up by exact key path. A missing entry makes the read fail.
    std::map<std::wstring, std::wstring> classesValues; // key path -> first value
};

// Also checks that every handle it hands out is released once and is not used afterwards.
class Access : public TypeLibAccess {
public:
    explicit Access(Library lib) : lib_(std::move(lib)) {}
    ~Access() override {
        // Deletes handles that were never released; infosOut shows how many are left.
        for (auto* h : infos_) delete h;
    }

    int libsOut() const { return libsOut_; }
    int infosOut() const { return static_cast<int>(infos_.size()); }
    int badReleases() const { return badReleases_; }
    int registryReads() const { return registryReads_; }
    int implTypeLookups() const { return implTypeLookups_; }
    int guidTexts() const { return guidTexts_; }

    bool LoadTypeLib(const std::wstring&, LibHandle* lib) override {
        if (lib_.loadFails) return false;
        ++libsOut_;
        *lib = reinterpret_cast<LibHandle>(&lib_);
        return true;
    }
    void ReleaseTypeLib(LibHandle lib) override {
        // A release is counted as bad when its handle is foreign or when there are more releases
        // than loads.
        if (lib != reinterpret_cast<LibHandle>(&lib_) || libsOut_ == 0)
            ++badReleases_;
        else
            --libsOut_;
    }
    int TypeInfoCount(LibHandle) override {
        return lib_.countOverride ? lib_.countOverride : static_cast<int>(lib_.types.size());
    }
    bool GetTypeInfo(LibHandle, int index, InfoHandle* info) override {
        if (!valid(index) || lib_.types[index].infoFails) return false;
        *info = handOut(index);
        return true;
    }
    bool GetTypeInfoType(LibHandle, int index, int* kind) override {
        if (!valid(index) || lib_.types[index].kindFails) return false;
        *kind = lib_.types[index].kind;
        return true;
    }
    void AppendTypeName(LibHandle, int index, TextBuilder* text) override {
        if (!valid(index) || lib_.types[index].nameMissing) return;
        text->Append(lib_.types[index].name);
    }

    void ReleaseTypeInfo(InfoHandle info) override {
        auto* h = reinterpret_cast<Handle*>(info);
        // An unknown or already released handle is only counted as bad and is not deleted, which
        // avoids a double delete.
        if (!infos_.erase(h)) {
            ++badReleases_;
            return;
        }
        delete h;
    }
    bool GetTypeAttr(InfoHandle info, bool withGuidText, TypeAttrData* attr) override {
        const Type& t = type(info);
        if (t.attrFails) return false;
        // The GUID text is filled only on request, and guidTexts counts those requests.
        attr->guidText = withGuidText ? t.guid : L"";
        if (withGuidText) ++guidTexts_;
        attr->funcCount = static_cast<int>(t.funcs.size());
        attr->varCount = static_cast<int>(t.vars.size());
        attr->implTypeCount = static_cast<int>(t.implements.size());
        return true;
    }
    bool GetVarDesc(InfoHandle info, int index, VarDescData* out) override {
        // at() throws std::out_of_range for an index past the type's variables.
        const Var& v = type(info).vars.at(index);
        if (v.descFails) return false;
        out->memberId = v.memberId;
        out->varKind = v.varKind;
        out->type = v.type;
        out->hasValueText = v.varKind == VarConst && v.converts;
        out->valueText = out->hasValueText ? v.value : L"";
        return true;
    }
    bool GetFuncDesc(InfoHandle info, int index, FuncDescData* out) override {
        const Func& f = type(info).funcs.at(index);
        if (f.descFails) return false;
        out->memberId = f.memberId;
        out->invokeKind = f.invokeKind;
        out->params = f.params;
        out->result = f.result;
        return true;
    }
    void GetNames(InfoHandle info, int memberId, int maxNames, NameList* names) override {
        // Cleared first, so an unknown member id or namesFail leaves an empty list. Otherwise the
        // function name comes first, then parameter names up to maxNames. For example, maxNames 3
        // with four parameter names gives the name and two parameters.
        names->clear();
        for (const Func& f : type(info).funcs) {
            if (f.memberId != memberId) continue;
            if (f.namesFail) return;
            if (maxNames > 0) names->push_back(f.name);
            for (const std::wstring& p : f.paramNames)
                if (names->size() < maxNames) names->push_back(p);
            return;
        }
    }
    void AppendMemberName(InfoHandle info, int memberId, TextBuilder* text) override {
        const Type& t = type(info);
        // The nil member id stands for the type itself and yields the type's own name.
        if (memberId == MemberIdNil) {
            if (!t.nameMissing) text->Append(t.name);
            return;
        }
        // Variables are searched before functions, and the first matching id wins. An unknown id
        // appends nothing.
        for (const Var& v : t.vars)
            if (v.memberId == memberId) {
                text->Append(v.name);
                return;
            }
        for (const Func& f : t.funcs)
            if (f.memberId == memberId) {
                text->Append(f.name);
                return;
            }
    }
    bool GetRefTypeOfImplType(InfoHandle info, int index, unsigned long* ref) override {
        ++implTypeLookups_;
        const int target = type(info).implements.at(index);
        if (target == kRefFails) return false;
        *ref = target == kRefZero ? 0 : target == kRefInfoFails ? 0x7777 : target + 1;
        return true;
    }
    bool GetRefTypeInfo(InfoHandle, unsigned long ref, InfoHandle* out) override {
        // Undoes the shift by one. Handle 0 maps to -1, which valid() rejects.
        const int index = static_cast<int>(ref) - 1;
        if (ref == 0x7777 || !valid(index)) return false;
        *out = handOut(index);
        return true;
    }
    bool ReadFirstClassesValue(const std::wstring& keyPath, std::wstring* text) override {
        // Every read is counted, including keys that are not found.
        ++registryReads_;
        auto it = lib_.classesValues.find(keyPath);
        if (it == lib_.classesValues.end()) return false;
        *text = it->second;
        return true;
    }

private:
    struct Handle {
        int index;
    };
    bool valid(int index) const { return index >= 0 && index < static_cast<int>(lib_.types.size()); }
    InfoHandle handOut(int index) {
        auto* h = new Handle{index};
        infos_.insert(h);
        return reinterpret_cast<InfoHandle>(h);
    }
    const Type& type(InfoHandle info) const {
        auto* h = reinterpret_cast<Handle*>(info);
        // A handle that was released or never handed out throws, so tests see any use after
        // release.
        if (!infos_.count(h)) throw std::logic_error("type information used after release");
        return lib_.types.at(h->index);
    }

    Library lib_;
    int libsOut_ = 0;
    int badReleases_ = 0;
    int registryReads_ = 0;
    int implTypeLookups_ = 0;
    int guidTexts_ = 0;
    // The handles that are currently out; ReleaseTypeInfo removes them.
    std::set<Handle*> infos_;
};

} // namespace fake
} // namespace TypeLibInfo
