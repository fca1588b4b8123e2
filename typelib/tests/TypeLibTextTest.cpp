// The text building over in-memory fakes: exact texts, separators, every
// platform failure, and every handle given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeTypeLib.h"
#include "typelib/TypeLibInfo.h"

using namespace TypeLibInfo;
using namespace TypeLibInfo::fake;

namespace {

// Type codes as plain ints, used for parameter chains, results and properties below. Each test's
// expected text shows what name each code is written as, e.g. VT_I4_ as "As I4" and VT_VOID_ as
// "As Void".
constexpr int VT_I4_ = 3, VT_BSTR_ = 8, VT_DISPATCH_ = 9, VT_ERROR_ = 10, VT_VARIANT_ = 12, VT_VOID_ = 24,
              VT_HRESULT_ = 25, VT_PTR_ = 26, VT_SAFEARRAY_ = 27, VT_USERDEFINED_ = 29;

// The flags are a bit set written as one bracketed prefix. In the worked example, 1 gives "[in]"
// and 2 gives "[out]". The chain lists pointer codes first and the pointee last, e.g. {VT_PTR_,
// VT_BSTR_}.
ParamData P(unsigned flags, TypeChain type) { return ParamData{flags, std::move(type)}; }

// The defaults make a plain method with no parameters that returns VT_VOID_, written as "Method
// name() As Void". paramNames may be shorter than params or hold empty names; those parameters
// come out as "RHS", as the put cases show.
Func Fn(int id, std::wstring name, int invokeKind = InvokeFunc, std::vector<ParamData> params = {},
        std::vector<std::wstring> paramNames = {}, TypeChain result = {VT_VOID_}) {
    Func f;
    f.memberId = id;
    f.name = std::move(name);
    f.invokeKind = invokeKind;
    f.params = std::move(params);
    f.paramNames = std::move(paramNames);
    f.result = std::move(result);
    return f;
}

// The fake then refuses this function's description. The text must drop that function alone and
// still leave a single separator between its neighbours.
Func Failing(Func f) {
    f.descFails = true;
    return f;
}

// A variable of the default kind, written as "Const name = value". value is the text the fake's
// conversion yields; an empty value is used only where the kind means the value is never written.
Var Const(int id, std::wstring name, std::wstring value) {
    Var v;
    v.memberId = id;
    v.name = std::move(name);
    v.value = std::move(value);
    return v;
}

// A dispatch variable, written as "Property name" plus the text of its own type code. For example,
// VT_I4_ gives "Property Color As I4", and VT_PTR_ stays "As Ptr".
Var DispProp(int id, std::wstring name, int code) {
    Var v;
    v.memberId = id;
    v.varKind = VarDispatch;
    v.name = std::move(name);
    v.type = {code};
    return v;
}

// Within one type, all vars are written before all funcs, whatever their member ids, as the
// "variables then functions" case checks.
Type T(int kind, std::wstring name, std::vector<Var> vars = {}, std::vector<Func> funcs = {}) {
    Type t;
    t.kind = kind;
    t.name = std::move(name);
    t.vars = std::move(vars);
    t.funcs = std::move(funcs);
    return t;
}

// implements holds indexes into lib.types, or the kRef constants from the fake. An empty guid
// gives the class no GUID text, so no ProgID is read for it; class G in ProgIdsOnceInLibraryOrder
// relies on this.
Type CoClass(std::wstring name, std::vector<int> implements, std::wstring guid = L"") {
    Type t = T(KindCoClass, std::move(name));
    t.implements = std::move(implements);
    t.guid = std::move(guid);
    return t;
}

// The key under the classes root where the fake stores a coclass's ProgID. Tests fill
// lib.classesValues at this key to give a class one.
std::wstring ProgIdKey(const std::wstring& guid) { return L"CLSID\\" + guid + L"\\VersionIndependentProgID"; }

// Describes the library and checks that everything handed out came back.
std::wstring Describe(const Library& lib) {
    // Access counts every library and type information handle it hands out and every release. The
    // three checks after the call catch a leak, a double release or the release of a handle never
    // obtained.
    Access api(lib);
    const std::wstring text = DescribeTypeLibrary(api, L"C:\\any.tlb");
    EXPECT_EQ(api.libsOut(), 0) << "type library not given back";
    EXPECT_EQ(api.infosOut(), 0) << "type information not given back";
    EXPECT_EQ(api.badReleases(), 0) << "released something twice or never obtained";
    return text;
}

// The library of the worked example: enumeration E, dispatch interface I,
// coclass C implementing I.
Library ExampleLibrary() {
    // Types are referred to by index, so C's {1} names I. That makes the class line read "{Class C
    // (I)}".
    Library lib;
    lib.types.push_back(T(KindEnum, L"E", {Const(1, L"A", L"0"), Const(2, L"B", L"1")}));
    lib.types.push_back(T(KindDispatch, L"I", {},
                          {Fn(1, L"M", InvokeFunc, {P(1, {VT_I4_}), P(2, {VT_PTR_, VT_BSTR_})}, {L"a", L"b"}),
                           Fn(2, L"P", InvokePropertyGet, {}, {}, {VT_BSTR_})}));
    lib.types.push_back(CoClass(L"C", {1}, L"{C0000000-0000-0000-0000-000000000001}"));
    return lib;
}

TEST(TypeLibText, WorkedExample) {
    EXPECT_EQ(Describe(ExampleLibrary()), L"{Enumeration E};Const A = 0;Const B = 1;{Class C (I)};"
                                          L"Method M([in]a As I4, [out]b As BStr) As Void;Property Get P() As BStr");
}

TEST(TypeLibText, WorkedExampleWithProgId) {
    Library lib = ExampleLibrary();
    // With a ProgID registered for C's GUID, the text opens with ";[X.Y]" before the types.
    // Everything after that is the same as in the plain example.
    lib.classesValues[ProgIdKey(L"{C0000000-0000-0000-0000-000000000001}")] = L"X.Y";
    EXPECT_EQ(Describe(lib), L";[X.Y];{Enumeration E};Const A = 0;Const B = 1;{Class C (I)};"
                             L"Method M([in]a As I4, [out]b As BStr) As Void;Property Get P() As BStr");
}

// what is the label that SCOPED_TRACE attaches to any failure of this case.
struct TextCase {
    const char* what;
    Library lib;
    std::wstring expected;
};

// Each case goes through Describe, so it gets a fresh Access and handle counts never carry over
// between cases.
void ExpectCases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(c.lib), c.expected);
    }
}

// A library holding only these types, with no registry values, which loads normally.
Library Lib(std::vector<Type> types) {
    Library lib;
    lib.types = std::move(types);
    return lib;
}

TEST(TypeLibText, SeparatorsStaySingle) {
    // The cases check these rules: a skipped member never leaves ";;", a header always ends with
    // ";" even without members, and the "  " enumeration writes no header but keeps a leading ";".
    // Record and alias types also write no header and no members.
    ExpectCases({
        {"function before the last skipped",
         Lib({T(KindDispatch, L"I", {}, {Fn(1, L"a"), Failing(Fn(2, L"b")), Fn(3, L"c")})}),
         L"{Interface I};Method a() As Void;Method c() As Void"},
        {"last function skipped, then a header",
         Lib({T(KindDispatch, L"I", {}, {Fn(1, L"a"), Failing(Fn(2, L"b"))}),
              T(KindEnum, L"E", {Const(1, L"X", L"1")})}),
         L"{Interface I};Method a() As Void;{Enumeration E};Const X = 1"},
        {"only function skipped", Lib({T(KindDispatch, L"I", {}, {Failing(Fn(1, L"a"))}), T(KindDispatch, L"J")}),
         L"{Interface I};{Interface J};"},
        {"header followed by a header", Lib({T(KindInterface, L"I"), T(KindDispatch, L"J"), T(KindEnum, L"E")}),
         L"{Interface I};{Interface J};{Enumeration E};"},
        {"first variable skipped after a header",
         Lib({T(KindEnum, L"E",
                {[] {
                     Var v = Const(1, L"A", L"0");
                     // The fake refuses A's description. The header is then followed directly by B
                     // with one separator, not by an empty slot.
                     v.descFails = true;
                     return v;
                 }(),
                 Const(2, L"B", L"1")})}),
         L"{Enumeration E};Const B = 1"},
        {"constant whose value does not convert",
         Lib({T(KindEnum, L"E",
                {[] {
                     Var v = Const(1, L"A", L"0");
                     // A's value cannot be made into text, so the whole constant is dropped rather
                     // than written with an empty value.
                     v.converts = false;
                     return v;
                 }(),
                 Const(2, L"B", L"1")})}),
         L"{Enumeration E};Const B = 1"},
        {"variables then functions in one type",
         Lib({T(KindDispatch, L"I", {DispProp(1, L"Color", VT_I4_), DispProp(2, L"Tag", VT_VARIANT_)},
                {Fn(3, L"Go")})}),
         L"{Interface I};Property Color As I4;Property Tag As Variant;Method Go() As Void"},
        {"first type writes nothing", Lib({CoClass(L"Lone", {}), T(KindDispatch, L"I", {}, {Fn(1, L"a")})}),
         L";{Interface I};Method a() As Void"},
        {"module members follow the previous type",
         Lib({T(KindDispatch, L"I", {}, {Fn(1, L"a")}),
              T(KindModule, L"Mod", {Const(2, L"K", L"3")}, {Fn(3, L"f", InvokeFunc, {}, {}, {VT_I4_})})}),
         L"{Interface I};Method a() As Void;Const K = 3;Method f() As I4"},
        {"enumeration with a blank name, negative constant",
         Lib({T(KindEnum, L"  ", {Const(1, L"Zero", L"0"), Const(2, L"MinusOne", L"-1")}),
              T(KindEnum, L"Named", {Const(3, L"N", L"7")})}),
         L";Const Zero = 0;Const MinusOne = -1;{Enumeration Named};Const N = 7"},
        {"record and alias: no header, per-instance and static variables write nothing",
         Lib({T(KindDispatch, L"I", {}, {Fn(1, L"a")}),
              T(KindRecord, L"Rec",
                {[] {
                     Var v = Const(1, L"x", L"");
                     // Variables of this kind, and the static one below, write nothing. With Rec
                     // and Al also headerless, the text goes straight from I's members to E's
                     // header.
                     v.varKind = VarPerInstance;
                     return v;
                 }(),
                 [] {
                     Var v = Const(2, L"y", L"");
                     v.varKind = VarStatic;
                     return v;
                 }()}),
              T(KindAlias, L"Al"), T(KindEnum, L"E")}),
         L"{Interface I};Method a() As Void;{Enumeration E};"},
    });
}

// Separators that names and values bring along are collapsed with the
// text's own in one left-to-right pass: a run of n becomes n / 2 rounded up.
TEST(TypeLibText, SeparatorsInNamesAndValues) {
    // Worked runs: the value "x;" plus the text's own ";" is a run of 2, which becomes 1, giving
    // "x;". The name "B;;;" is a run of 3, which becomes 2. The value ";;" plus the separator is a
    // run of 3, which becomes 2, giving "= ;;{Interface I}". A lone ";" in an enumeration name
    // stays.
    ExpectCases({
        {"value ending with a separator, runs inside a name and a value",
         Lib({T(KindEnum, L"E", {Const(1, L"A", L"x;"), Const(2, L"B;;;", L";;")}), T(KindDispatch, L"I")}),
         L"{Enumeration E};Const A = x;Const B;; = ;;{Interface I};"},
        {"value of separators before a function",
         Lib({T(KindModule, L"M", {Const(1, L"K", L";")},
                {Fn(2, L"f;;", InvokeFunc, {P(1, {VT_I4_})}, {L";;;;"}), Fn(3, L"g")})}),
         L";Const K = ;Method f;([in];; As I4) As Void;Method g() As Void"},
        {"names of types", Lib({T(KindDispatch, L"I;;"), T(KindEnum, L";"), CoClass(L"C;;", {0})}),
         L"{Class C; (I;)};{Enumeration ;};"},
    });
}

TEST(TypeLibText, ParametersAndTypes) {
    // Wraps a single function in a dispatch interface I, so each expectation starts with
    // "{Interface I};".
    auto one = [](Func f) { return Lib({T(KindDispatch, L"I", {}, {std::move(f)})}); };
    // Only the first set flag shows, in the order in, out, lcid, retval, opt, hasdefault,
    // hascustdata. So 0x3 gives "[in]", 0xA gives "[out]" and 0x30 gives "[opt]". Parameter
    // pointer chains are followed to the pointee, so {VT_PTR_, VT_PTR_, VT_DISPATCH_} reads "As
    // IDispatch". The {VT_PTR_, VT_I4_} result and a chain that ends at VT_PTR_ read "As Ptr".
    // Codes without a name read " Unknown" with no "As".
    ExpectCases({
        {"each flag bit alone, and none",
         one(Fn(1, L"f", InvokeFunc,
                {P(0x1, {VT_I4_}), P(0x2, {VT_I4_}), P(0x4, {VT_I4_}), P(0x8, {VT_I4_}), P(0x10, {VT_I4_}),
                 P(0x20, {VT_I4_}), P(0x40, {VT_I4_}), P(0, {VT_I4_})},
                {L"a", L"b", L"c", L"d", L"e", L"g", L"h", L"k"})),
         L"{Interface I};Method f([in]a As I4, [out]b As I4, [lcid]c As I4, [retval]d As I4, [opt]e As I4, "
         L"[hasdefault]g As I4, [hascustdata]h As I4, k As I4) As Void"},
        {"only the first flag shows",
         one(Fn(
             1, L"f", InvokeFunc,
             {P(0x3, {VT_PTR_, VT_I4_}), P(0xA, {VT_PTR_, VT_BSTR_}), P(0x31, {VT_VARIANT_}), P(0x30, {VT_VARIANT_})},
             {L"io", L"r", L"o", L"d"})),
         L"{Interface I};Method f([in]io As I4, [out]r As BStr, [in]o As Variant, [opt]d As Variant) As Void"},
        {"pointer chains, results and codes without a name",
         one(Fn(1, L"f", InvokeFunc,
                {P(1, {VT_PTR_, VT_PTR_, VT_DISPATCH_}), P(1, {VT_PTR_, VT_PTR_, VT_BSTR_}), P(1, {VT_ERROR_}),
                 P(1, {0x2008}), P(1, {VT_SAFEARRAY_}), P(1, {VT_USERDEFINED_}), P(1, {VT_PTR_, VT_USERDEFINED_}),
                 P(1, {VT_PTR_}), P(1, {-32768})},
                {L"pp", L"ps", L"e", L"arr", L"sa", L"u", L"pu", L"dangling", L"high"}, {VT_PTR_, VT_I4_})),
         L"{Interface I};Method f([in]pp As IDispatch, [in]ps As BStr, [in]e Unknown, [in]arr Unknown, "
         L"[in]sa As SafeArray, [in]u As UserDefined, [in]pu As UserDefined, [in]dangling As Ptr, "
         L"[in]high Unknown) As Ptr"},
        {"dispatch property shows its own code",
         Lib({T(KindDispatch, L"I", {DispProp(1, L"p", VT_PTR_), DispProp(2, L"e", VT_ERROR_)})}),
         L"{Interface I};Property p As Ptr;Property e Unknown"},
        {"property accessors, unnamed value parameter", one(Fn(1, L"Name", InvokePropertyGet, {}, {}, {VT_BSTR_})),
         L"{Interface I};Property Get Name() As BStr"},
        {"put and putref",
         Lib({T(KindDispatch, L"I", {},
                {Fn(1, L"Name", InvokePropertyPut, {P(1, {VT_BSTR_})}, {}, {VT_VOID_}),
                 Fn(2, L"Owner", InvokePropertyPutRef, {P(0, {VT_DISPATCH_})}, {L""}, {VT_HRESULT_}),
                 Fn(3, L"Item", InvokePropertyPut, {P(1, {VT_I4_}), P(1, {VT_VARIANT_})}, {L"Index"})})}),
         L"{Interface I};Property Set Name([in]RHS As BStr) As Void;Property Set Owner(RHS As IDispatch) As hResult;"
         L"Property Set Item([in]Index As I4, [in]RHS As Variant) As Void"},
        {"names not delivered at all",
         [] {
             Func f = Fn(1, L"f", InvokeFunc, {P(1, {VT_I4_}), P(1, {VT_I4_})}, {L"a", L"b"});
             // Here the fake delivers no parameter names at all, so every parameter, not only a
             // value parameter, is written as "RHS".
             f.namesFail = true;
             return Lib({T(KindDispatch, L"I", {}, {f})});
         }(),
         L"{Interface I};Method f([in]RHS As I4, [in]RHS As I4) As Void"},
        {"invocation kind that is no single kind is skipped",
         Lib({T(KindDispatch, L"I", {}, {Fn(1, L"a"), Fn(2, L"odd", 3), Fn(3, L"c")})}),
         L"{Interface I};Method a() As Void;Method c() As Void"},
    });
}

TEST(TypeLibText, FailuresSkipOnlyWhatTheyConcern) {
    // Sets one of Type's failure switches through a member pointer, so one helper serves every
    // failure case.
    auto failing = [](Type t, bool Type::*what) {
        t.*what = true;
        return t;
    };
    // Both types are copied into each case, so a switch set by failing() affects only that one
    // entry.
    Type iface = T(KindDispatch, L"I", {DispProp(1, L"p", VT_I4_)}, {Fn(2, L"m")});
    Type enumE = T(KindEnum, L"E", {Const(1, L"A", L"0")});
    // An information or attribute failure drops that type entirely. A kind failure leaves only a
    // leading ";". A missing enumeration name drops the header but keeps its constants, while a
    // missing interface name leaves "{Interface }".
    ExpectCases({
        {"type information fails", Lib({enumE, failing(iface, &Type::infoFails), enumE}),
         L"{Enumeration E};Const A = 0;{Enumeration E};Const A = 0"},
        {"attribute fails", Lib({enumE, failing(iface, &Type::attrFails)}), L"{Enumeration E};Const A = 0"},
        {"kind fails", Lib({failing(iface, &Type::kindFails), enumE}), L";{Enumeration E};Const A = 0"},
        {"enumeration name not delivered", Lib({iface, failing(enumE, &Type::nameMissing)}),
         L"{Interface I};Property p As I4;Method m() As Void;Const A = 0"},
        {"interface name not delivered", Lib({failing(iface, &Type::nameMissing)}),
         L"{Interface };Property p As I4;Method m() As Void"},
    });
}

TEST(TypeLibText, NothingToDescribe) {
    Library unloadable = ExampleLibrary();
    unloadable.loadFails = true;
    Library empty;
    Library negative = ExampleLibrary();
    // The fake reports -1 types. The description gives the same empty text as for zero types, and
    // reads no type at all.
    negative.countOverride = -1;
    Library onlyCoClass = Lib({CoClass(L"C", {})});
    // A library whose only type is a coclass without interfaces yields "", not the lone ";" that a
    // coclass leaves when other text follows, as in "first type writes nothing".
    ExpectCases({{"does not load", unloadable, L""},
                 {"no types", empty, L""},
                 {"negative count", negative, L""},
                 {"types without any entry", onlyCoClass, L""}});
}

TEST(TypeLibText, ClassOfAnInterface) {
    // Lookups go in library order. Broken's references all misbehave, so it yields nothing.
    // Circle's first reference fails but its second reaches IShape, and Circle comes before
    // Square, so Circle wins.
    Library lib = Lib({T(KindDispatch, L"IShape"), T(KindInterface, L"IPlain"),
                       CoClass(L"Broken", {kRefFails, kRefZero, kRefInfoFails}), CoClass(L"Circle", {kRefFails, 0}),
                       CoClass(L"Square", {0}), CoClass(L"  ", {1}), CoClass(L"Skipped", {1})});
    // Index 6 is Skipped. With its attributes failing, IPlain's only class is the blank-named one,
    // which the lookup returns as it stands.
    lib.types[6].attrFails = true;
    {
        // The inner block closes this Access before Describe builds its own, so each one's counts
        // are checked on their own.
        Access api(lib);
        LibHandle h = nullptr;
        ASSERT_TRUE(api.LoadTypeLib(L"x", &h));
        EXPECT_EQ(FindCoClassOfInterface(api, h, L"IShape"), L"Circle");
        // The name match is case-sensitive, so a lower-case spelling finds no class.
        EXPECT_EQ(FindCoClassOfInterface(api, h, L"ishape"), L"");
        EXPECT_EQ(FindCoClassOfInterface(api, h, L"IPlain"), L"  ");
        EXPECT_EQ(FindCoClassOfInterface(api, h, L"INone"), L"");
        api.ReleaseTypeLib(h);
        EXPECT_EQ(api.infosOut(), 0);
        EXPECT_EQ(api.libsOut(), 0);
    }
    // A blank class name counts as none.
    EXPECT_EQ(Describe(lib), L"{Class Circle (IShape)};{Interface IPlain};");
}

// The description looks up the classes of all interfaces in one pass over
// the coclasses, with the same outcome as a lookup per interface, every
// failure of the pass skipping only what it concerns.
TEST(TypeLibText, ClassesFromOnePassOverTheCoClasses) {
    const std::wstring circle = L"{C1000000-0000-0000-0000-000000000001}",
                       square = L"{C2000000-0000-0000-0000-000000000002}";
    Library lib =
        Lib({T(KindDispatch, L"IShape"), T(KindInterface, L"IPlain"), T(KindDispatch, L"IOther"),
             CoClass(L"Broken", {kRefFails, kRefZero, kRefInfoFails}), CoClass(L"KindFails", {0}),
             CoClass(L"InfoFails", {1}), CoClass(L"AttrFails", {2}), CoClass(L"Circle", {kRefInfoFails, 0, 1}, circle),
             CoClass(L"Square", {0, 2}, square), CoClass(L"  ", {2})});
    // Indexes 4, 5 and 6 are KindFails, InfoFails and AttrFails. Each fails at a different step
    // and must skip only its own coclass.
    lib.types[4].kindFails = true;
    lib.types[5].infoFails = true;
    lib.types[6].attrFails = true;
    lib.classesValues[ProgIdKey(circle)] = L"P.Circle"; // Square's key is missing
    {
        Access api(lib);
        LibHandle h = nullptr;
        ASSERT_TRUE(api.LoadTypeLib(L"x", &h));
        // Circle and Square both implement IShape, and the earlier one in the library wins. IOther
        // falls to Square, which comes before the blank-named class.
        EXPECT_EQ(FindCoClassOfInterface(api, h, L"IShape"), L"Circle");
        EXPECT_EQ(FindCoClassOfInterface(api, h, L"IPlain"), L"Circle");
        EXPECT_EQ(FindCoClassOfInterface(api, h, L"IOther"), L"Square");
        api.ReleaseTypeLib(h);
    }
    // A fresh Access, so the counters below count only the description.
    Access api(lib);
    EXPECT_EQ(DescribeTypeLibrary(api, L"x"),
              L";[P.Circle];{Class Circle (IShape)};{Class Circle (IPlain)};{Class Square (IOther)};");
    // Each implemented type of the coclasses that opened is looked up once
    // (3 + 3 + 2 + 1), and only coclasses have their GUID made into text.
    EXPECT_EQ(api.implTypeLookups(), 9);
    // Broken, Circle, Square and the blank-named class are the coclasses that opened. The three
    // failing types are never counted.
    EXPECT_EQ(api.guidTexts(), 4);
    // Only Circle and Square have GUID text, so there are two reads. Square's read finds no value
    // and adds no ProgID.
    EXPECT_EQ(api.registryReads(), 2);
    EXPECT_EQ(api.infosOut(), 0);
    EXPECT_EQ(api.libsOut(), 0);
    EXPECT_EQ(api.badReleases(), 0);
}

TEST(TypeLibText, ClassOfAnUnnamedInterface) {
    Library lib = Lib({T(KindDispatch, L""), CoClass(L"C", {0})});
    // With the interface name empty, the class line is written without the parenthesised
    // interface.
    EXPECT_EQ(Describe(lib), L"{Class C};");
}

TEST(TypeLibText, ProgIdsOnceInLibraryOrder) {
    const std::wstring a = L"{A0000000-0000-0000-0000-000000000001}", b = L"{B0000000-0000-0000-0000-000000000002}",
                       c = L"{C0000000-0000-0000-0000-000000000003}", d = L"{D0000000-0000-0000-0000-000000000004}",
                       e = L"{E0000000-0000-0000-0000-000000000005}", f = L"{F0000000-0000-0000-0000-000000000006}";
    // E comes first, yet the ProgIDs still lead the text, in the coclasses' library order rather
    // than sorted.
    Library lib = Lib({T(KindEnum, L"E"), CoClass(L"A", {}, a), CoClass(L"B", {}, b), CoClass(L"C", {}, c),
                       CoClass(L"D", {}, d), CoClass(L"Eh", {}, e), CoClass(L"F", {}, f), CoClass(L"G", {}, L"")});
    lib.classesValues[ProgIdKey(a)] = L"Velquin.Zeta";
    lib.classesValues[ProgIdKey(b)] = L"Velquin.Alpha";
    lib.classesValues[ProgIdKey(c)] = L"Velquin.Zeta"; // shared: listed once
    lib.classesValues[ProgIdKey(d)] = L"";             // empty: none
    // The value holds a NUL after "Cut", and only the text before it is used.
    lib.classesValues[ProgIdKey(e)] = std::wstring(L"Cut\0Rest", 8);
    // f has no key at all, G no GUID text.
    Access api(lib);
    EXPECT_EQ(DescribeTypeLibrary(api, L"x"), L";[Velquin.Zeta];[Velquin.Alpha];[Cut];{Enumeration E};");
    // Classes A to F each cause a read, including F whose key is missing. G has no GUID text, so
    // it causes none.
    EXPECT_EQ(api.registryReads(), 6);
    EXPECT_EQ(api.infosOut(), 0);
    EXPECT_EQ(api.libsOut(), 0);
}

TEST(TypeLibText, ProgIdBeforeATextThatOpensWithASeparator) {
    const std::wstring g = L"{A0000000-0000-0000-0000-000000000001}";
    Library lib = Lib({CoClass(L"A", {1}, g), T(KindDispatch, L"I", {}, {Fn(1, L"m")})});
    lib.classesValues[ProgIdKey(g)] = L"Velquin.A";
    // The coclass A, written first, adds only a separator. That separator meets the one after
    // "[Velquin.A]", and a run of 2 becomes 1, so a single ";" stands before the class line.
    EXPECT_EQ(Describe(lib), L";[Velquin.A];{Class A (I)};Method m() As Void");
}

TEST(TypeLibText, TypeCodeNames) {
    // Codes outside the named set read " Unknown". This includes values that combine a flag-like
    // code with another, such as 0x1008 and 0x4003, as well as -1, -32768 and 0x8000.
    const std::vector<std::pair<int, std::wstring>> cases = {
        {0, L" As Empty"},
        {1, L" As Null"},
        {2, L" As I2"},
        {3, L" As I4"},
        {4, L" As R4"},
        {5, L" As R8"},
        {6, L" As CY"},
        {7, L" As Date"},
        {8, L" As BStr"},
        {9, L" As IDispatch"},
        {10, L" Unknown"},
        {11, L" As Bool"},
        {12, L" As Variant"},
        {13, L" As IUnknown"},
        {14, L" As Decimal"},
        {15, L" Unknown"},
        {16, L" As I1"},
        {17, L" As UI1"},
        {18, L" As UI2"},
        {19, L" As UI4"},
        {20, L" As I8"},
        {21, L" As UI8"},
        {22, L" As Int"},
        {23, L" As UInt"},
        {24, L" As Void"},
        {25, L" As hResult"},
        {26, L" As Ptr"},
        {27, L" As SafeArray"},
        {28, L" As CArray"},
        {29, L" As UserDefined"},
        {30, L" As lpStr"},
        {31, L" As lpWStr"},
        {32, L" Unknown"},
        {36, L" As Record"},
        {37, L" Unknown"},
        {63, L" Unknown"},
        {64, L" As FileTime"},
        {65, L" As BLOB"},
        {66, L" As Stream"},
        {67, L" As Storage"},
        {68, L" As StreamedObject"},
        {69, L" As StoredObject"},
        {70, L" As BlobObject"},
        {71, L" As CF"},
        {72, L" As CLSID"},
        {73, L" Unknown"},
        {0x1000, L" As Vector"},
        {0x1008, L" Unknown"},
        {0x2000, L" As Array"},
        {0x2008, L" Unknown"},
        {0x4000, L" As ByRef"},
        {0x4003, L" Unknown"},
        {0xFFF, L" Unknown"},
        {-1, L" Unknown"},
        {-32768, L" Unknown"},
        {0x8000, L" Unknown"},
    };
    // Each failure names the code, since the cases share one loop.
    for (const auto& c : cases) EXPECT_EQ(VarTypeToText(c.first), c.second) << "code " << c.first;
}

} // namespace
