// Small late-bound calling helper for the stand-in's tests: GetIDsOfNames
// then Invoke with METHOD|PROPERTYGET, as a script host would call.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>
#include <vector>

namespace standin_test {

// Owns one reference.
class Obj {
public:
    Obj() = default;
    // Takes over the reference passed in without adding one.
    explicit Obj(IDispatch* d) : d_(d) {}
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    Obj(Obj&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
    // Swapping hands the old pointer to the source object, which releases it when it is destroyed.
    Obj& operator=(Obj&& o) noexcept {
        std::swap(d_, o.d_);
        return *this;
    }
    ~Obj() {
        if (d_) d_->Release();
    }
    IDispatch* get() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }
    // Releases the held reference now rather than at destruction, e.g. to drop an object before
    // the server's counts are checked.
    void reset() {
        if (d_) d_->Release();
        d_ = nullptr;
    }

private:
    IDispatch* d_ = nullptr;
};

// Owns one VARIANT argument; string forms allocate a BSTR that VariantClear in the destructor
// frees.
class Arg {
public:
    Arg(long n) {
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = n;
    }
    Arg(int n) : Arg((long)n) {}
    Arg(const wchar_t* s) {
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(s);
    }
    Arg(const std::wstring& s) {
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocStringLen(s.data(), (UINT)s.size());
    }
    // Starts from a plain integer and retags it as VT_I1, the one-byte type a script's
    // Visualize(1) passes; no memory is held, so retagging loses nothing.
    static Arg Byte(signed char n) {
        Arg a(0L);
        V_VT(&a.v) = VT_I1;
        V_I1(&a.v) = n;
        return a;
    }
    // Deep copy through VariantCopy, so each copy, such as those an initializer list makes for
    // std::vector<Arg>, frees only its own string.
    Arg(const Arg& o) {
        VariantInit(&v);
        VariantCopy(&v, const_cast<VARIANT*>(&o.v));
    }
    ~Arg() { VariantClear(&v); }
    VARIANT v;
};

struct Result {
    HRESULT hr = E_FAIL;
    VARIANT value;
    std::wstring description; // of a raised exception
    Result() { VariantInit(&value); }
    Result(const Result&) = delete;
    // Moving takes the VARIANT as it is and empties the source, so only one Result clears it.
    Result(Result&& o) noexcept : hr(o.hr), value(o.value), description(std::move(o.description)) {
        VariantInit(&o.value);
    }
    ~Result() { VariantClear(&value); }
};

inline Result Call(IDispatch* d, const wchar_t* name, std::vector<Arg> args = {},
                   WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    Result r;
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    r.hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(r.hr)) return r;
    std::vector<VARIANT> rev;
    // Invoke expects positional arguments last to first; the copies are shallow and stay valid
    // because args lives until Call returns.
    for (auto it = args.rbegin(); it != args.rend(); ++it) rev.push_back(it->v); // shallow: args own them
    DISPPARAMS dp = {rev.empty() ? nullptr : rev.data(), nullptr, (UINT)rev.size(), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // A property put must mark its value as the named argument DISPID_PROPERTYPUT, and it gets no
    // result VARIANT.
    if (flags & DISPATCH_PROPERTYPUT) {
        dp.rgdispidNamedArgs = &put;
        dp.cNamedArgs = 1;
    }
    EXCEPINFO ei = {};
    UINT argErr = 0;
    r.hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, (flags & DISPATCH_PROPERTYPUT) ? nullptr : &r.value,
                     &ei, &argErr);
    if (r.hr == DISP_E_EXCEPTION) {
        // The exception fields may be filled in lazily; calling the fill-in first makes the
        // description available.
        if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
        if (ei.bstrDescription) r.description = ei.bstrDescription;
    }
    // The caller owns the exception strings, so they are freed here whether or not a description
    // was copied.
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrHelpFile);
    return r;
}

inline Obj GetObj(IDispatch* d, const wchar_t* name, std::vector<Arg> args = {}) {
    Result r = Call(d, name, std::move(args));
    // A failed call, a non-object or a null object gives an empty Obj, which tests check through
    // operator bool.
    if (FAILED(r.hr) || V_VT(&r.value) != VT_DISPATCH || !V_DISPATCH(&r.value)) return Obj();
    IDispatch* p = V_DISPATCH(&r.value);
    // Clearing the type keeps ~Result from releasing the reference that the returned Obj now owns.
    V_VT(&r.value) = VT_EMPTY; // the Obj takes the reference over
    return Obj(p);
}

inline std::wstring GetStr(IDispatch* d, const wchar_t* name, std::vector<Arg> args = {}) {
    Result r = Call(d, name, std::move(args));
    // Converts numbers and booleans to text in place; a failed call or conversion gives the marker
    // <error>, which matches no expected value.
    if (FAILED(r.hr) || FAILED(VariantChangeType(&r.value, &r.value, 0, VT_BSTR))) return L"<error>";
    return V_BSTR(&r.value) ? V_BSTR(&r.value) : L"";
}

// As the integer getter reads it: a 64-bit value, booleans -1/0.
inline long long GetInt(IDispatch* d, const wchar_t* name, std::vector<Arg> args = {}) {
    Result r = Call(d, name, std::move(args));
    // A failed call or conversion gives 0x7fffffff, so a test expecting a real value fails rather
    // than passing on 0.
    if (FAILED(r.hr) || FAILED(VariantChangeType(&r.value, &r.value, VARIANT_LOCALBOOL, VT_I8))) return 0x7fffffff;
    return V_I8(&r.value);
}

} // namespace standin_test
