// Automation objects, statements, invocation and getters against in-process
// test objects.
#include <cmath>

#include "Fixture.h"
#include "autocom/AutoComInternal.h"

namespace {

using Invoke = AutoComTest;

// ---------------------------------------------------------------------------
// Statements: the parsed arguments.

struct ArgCase {
    // Command text handed to AutoCom_PrepareStatement; it may hold several sub-calls joined by a
    // backslash.
    const wchar_t* command;
    // Expected result of PrepareStatement. On any failure code the loop only checks that the
    // statement pointer came back as nullptr.
    HRESULT hr;
    int argCount;      // of the last sub-call
    VARTYPE firstType; // type of the first argument (the highest VARIANT)
};

// The successes show how an untyped number picks its VARIANT type. 5 and -5 fit VT_I1, 200 needs
// VT_I2, 40000 needs VT_I4, and 5000000000 needs VT_I8. 0 and #void are expected as VT_I4. An
// assigned value ("Name() = 5") counts as one argument. The last three groups of rows cover the
// marker words, the type words after "As", and the failures: bad syntax gives E_INVALIDARG, an
// unconvertible text gives DISP_E_TYPEMISMATCH, and 300 as Byte gives DISP_E_OVERFLOW.
const ArgCase kArgCases[] = {
    {L"Children(3 As Long)", S_OK, 1, VT_I4},
    {L"Children()", S_OK, 0, 0},
    {L"Name", S_OK, 0, 0},
    {L"Name =", S_OK, 0, 0},
    {L"Name() = 5", S_OK, 1, VT_I1},
    {L"Name(-5)", S_OK, 1, VT_I1},
    {L"Name(200)", S_OK, 1, VT_I2},
    {L"Name(40000)", S_OK, 1, VT_I4},
    {L"Name(0)", S_OK, 1, VT_I4},
    {L"Name(1.5)", S_OK, 1, VT_R8},
    {L"Name(5000000000)", S_OK, 1, VT_I8},
    {L"Name(#TRUE)", S_OK, 1, VT_BOOL},
    {L"Name(#false)", S_OK, 1, VT_BOOL},
    {L"Name(#Opt)", S_OK, 1, VT_ERROR},
    {L"Name(#empty)", S_OK, 1, VT_ERROR},
    {L"Name(#optional)", S_OK, 1, VT_ERROR},
    {L"Name(#void)", S_OK, 1, VT_I4},
    {L"Name(#nullstring)", S_OK, 1, VT_BSTR},
    {L"Name('x')", S_OK, 1, VT_BSTR},
    {L"Name(5 As String)", S_OK, 1, VT_BSTR},
    {L"Name('5' As LONG)", S_OK, 1, VT_I4},
    {L"Name(5 as long byref)", S_OK, 1, VT_I4 | VT_BYREF},
    {L"Name(5 byref as long)", S_OK, 1, VT_I4 | VT_BYREF},
    {L"Name(1 As Double)", S_OK, 1, VT_R8},
    {L"Name(1 As Single)", S_OK, 1, VT_R4},
    {L"Name(1 As Byte)", S_OK, 1, VT_I1},
    {L"Name(1 As UByte)", S_OK, 1, VT_UI1},
    {L"Name(1 As Word)", S_OK, 1, VT_I2},
    {L"Name(1 As UWord)", S_OK, 1, VT_UI2},
    {L"Name(1 As ULong)", S_OK, 1, VT_UI4},
    {L"Name(1 As Quad)", S_OK, 1, VT_I8},
    {L"Name(1 As UQuad)", S_OK, 1, VT_UI8},
    {L"Name(1 As Boolean)", S_OK, 1, VT_BOOL},
    {L"Name(1 As Date)", S_OK, 1, VT_DATE},
    {L"Name(0 As Object)", S_OK, 1, VT_DISPATCH},
    {L"Name(0 As IDispatch)", S_OK, 1, VT_DISPATCH},
    {L"Name(0 As AutoComObject)", S_OK, 1, VT_DISPATCH},
    {L"Name(0 As IUnknown)", S_OK, 1, VT_UNKNOWN},
    {L"Name(0 As Variant)", S_OK, 1, VT_I4},
    {L"Name(1, 'a', #true)", S_OK, 3, VT_I1},
    // errors
    {L"", E_INVALIDARG, 0, 0},
    {L"Name(1 2)", E_INVALIDARG, 0, 0},
    {L"Name(,1)", E_INVALIDARG, 0, 0},
    {L"Name(1,)", E_INVALIDARG, 0, 0},
    {L"(1)", E_INVALIDARG, 0, 0},
    {L"Name()()", E_INVALIDARG, 0, 0},
    {L"Name((1))", E_INVALIDARG, 0, 0},
    {L"Name 5", E_INVALIDARG, 0, 0},
    {L"Name = 5, 6", E_INVALIDARG, 0, 0},
    {L"Name(1.2.3)", E_INVALIDARG, 0, 0},
    {L"Name(5-)", E_INVALIDARG, 0, 0},
    {L"Name(1e5)", E_INVALIDARG, 0, 0},
    {L"Name(abc)", E_INVALIDARG, 0, 0},
    {L"Name(99999999999999999999)", E_INVALIDARG, 0, 0},
    {L"Name(1 As Longer)", E_INVALIDARG, 0, 0},
    {L"Name(1 As)", E_INVALIDARG, 0, 0},
    {L"Name('x' As Long)", DISP_E_TYPEMISMATCH, 0, 0},
    {L"Name('x' byref)", E_INVALIDARG, 0, 0},
    {L"Name(1.5 As Object)", E_INVALIDARG, 0, 0},
    {L"Name(#true As IUnknown)", E_INVALIDARG, 0, 0},
    {L"Name('1' As Variant)", E_INVALIDARG, 0, 0},
    {L"Name(300 As Byte)", DISP_E_OVERFLOW, 0, 0},
    {L"Name('abc", E_INVALIDARG, 0, 0},
    {L"A = 1\\B", E_INVALIDARG, 0, 0},
};

TEST_F(Invoke, PrepareStatementTable) {
    for (const ArgCase& c : kArgCases) {
        SCOPED_TRACE(testing::Message() << "command: " << testing::PrintToString(std::wstring(c.command)));
        // The non-null starting value lets the failure branch prove that PrepareStatement writes
        // nullptr itself, rather than leaving the caller's value alone.
        AutoComStatement* s = reinterpret_cast<AutoComStatement*>(1);
        HRESULT hr = AutoCom_PrepareStatement(c.command, &s);
        EXPECT_EQ(hr, c.hr);
        if (FAILED(hr)) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        // Multi-part commands are checked only on their final sub-call, so argCount and firstType
        // describe that one.
        int last = s->SubCallCount - 1;
        EXPECT_EQ(s->ArgCount[last], c.argCount);
        if (c.argCount) {
            // Arguments are stored from the top of the block down, so the first argument is at
            // AutoComMaxArgs - 1. With the 20-argument limit tested below, that is index 19.
            EXPECT_EQ(V_VT(&s->ArgBlock[last][AutoComMaxArgs - 1]), c.firstType);
        }
        AutoCom_FreeStatement(s);
    }
}

TEST_F(Invoke, StatementValuesAndOrder) {
    AutoComStatement* s = nullptr;
    // The backslash splits the text into two sub-calls, "A" and "Name". The value after "=" joins
    // Name's three arguments, so Name has four.
    ASSERT_EQ(AutoCom_PrepareStatement(L"A(1)\\Name(7, 'it$0027s', 'a b, c') = 2.5", &s), S_OK);
    ASSERT_EQ(s->SubCallCount, 2);
    EXPECT_STREQ(s->MemberName[0], L"A");
    EXPECT_STREQ(s->MemberName[1], L"Name");
    ASSERT_EQ(s->ArgCount[1], 4);
    VARIANT* b = s->ArgBlock[1];
    // 7 is small enough for VT_I1, so it is read through V_I1.
    EXPECT_EQ(V_I1(&b[19]), 7);
    // A "$" followed by four hex digits inside quotes becomes that character. Here the expected
    // text shows $0027 turning into an apostrophe, while the comma and space inside 'a b, c' stay
    // part of the string.
    EXPECT_STREQ(V_BSTR(&b[18]), L"it's");
    EXPECT_STREQ(V_BSTR(&b[17]), L"a b, c");
    EXPECT_EQ(V_VT(&b[16]), VT_R8); // the value after "=" is the lowest
    EXPECT_DOUBLE_EQ(V_R8(&b[16]), 2.5);
    // The slot just below the last argument stays VT_EMPTY, which shows nothing is written past
    // ArgCount.
    EXPECT_EQ(V_VT(&b[15]), VT_EMPTY);
    AutoCom_FreeStatement(s);

    // The expected texts pin the escape edge cases. A "$" with too few hex digits followed by more
    // text stays literal. One at the end of the string leaves only "ab". For $0000 the comparison
    // stops at the NUL it yields. Both '' and #nullstring give an empty string, and 5 As String
    // gives "5".
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"N('$12x')", L"$12x"}, {L"N('ab$12')", L"ab"},   {L"N('a$0000b')", L"a"},
        {L"N('')", L""},         {L"N(#nullstring)", L""}, {L"N(5 As String)", L"5"},
    };
    for (const auto& t : texts) {
        ASSERT_EQ(AutoCom_PrepareStatement(t.first, &s), S_OK) << testing::PrintToString(std::wstring(t.first));
        EXPECT_STREQ(V_BSTR(&s->ArgBlock[0][19]), t.second);
        AutoCom_FreeStatement(s);
    }
}

TEST_F(Invoke, TwentyArgumentsAreTheLimit) {
    // "Name(1" plus 18 more ",1" makes 19 arguments. The value after "=" is the 20th, exactly the
    // limit.
    std::wstring twenty = L"Name(1";
    for (int i = 1; i < 19; ++i) twenty += L",1";
    twenty += L") = 1";
    AutoComStatement* s = nullptr;
    ASSERT_EQ(AutoCom_PrepareStatement(twenty.c_str(), &s), S_OK);
    EXPECT_EQ(s->ArgCount[0], 20);
    AutoCom_FreeStatement(s);
    std::wstring more = L"Name(1";
    // This time 19 more ",'x'" follow the first argument, so with the value there are 21. That
    // fails with E_OUTOFMEMORY and the statement pointer is reset to nullptr.
    for (int i = 1; i < 20; ++i) more += L",'x'";
    more += L") = 1";
    EXPECT_EQ(AutoCom_PrepareStatement(more.c_str(), &s), E_OUTOFMEMORY);
    EXPECT_EQ(s, nullptr);
}

TEST_F(Invoke, ObjectArgumentsTakeTheirOwnReference) {
    auto* raw = new TestObject();
    ULONG start = RefsOf(static_cast<IDispatch*>(raw));
    AutoComObject* wrapped = AutoCom_WrapDispatch(static_cast<IDispatch*>(raw));
    ASSERT_NE(wrapped, nullptr);
    ULONG wrappedRefs = RefsOf(static_cast<IDispatch*>(raw));
    EXPECT_EQ(wrappedRefs, start + 1);
    // Decimal pointer values written into the command. As Object and As IUnknown take the
    // interface address itself. As AutoComObject takes the wrapper's address and resolves to the
    // same dispatch interface.
    const std::wstring ptr = std::to_wstring((uintptr_t) static_cast<IDispatch*>(raw));
    const std::wstring rec = std::to_wstring((uintptr_t)wrapped);
    const std::wstring commands[] = {L"N(" + ptr + L" As Object)", L"N(" + ptr + L" As IUnknown)",
                                     L"N(" + rec + L" As AutoComObject)"};
    for (const auto& cmd : commands) {
        AutoComStatement* s = nullptr;
        ASSERT_EQ(AutoCom_PrepareStatement(cmd.c_str(), &s), S_OK);
        EXPECT_EQ(V_UNKNOWN(&s->ArgBlock[0][19]), static_cast<IUnknown*>(static_cast<IDispatch*>(raw)));
        // Each object argument holds one extra reference for as long as the statement lives.
        // AutoCom_FreeStatement drops it, as the next check shows.
        EXPECT_EQ(RefsOf(static_cast<IDispatch*>(raw)), wrappedRefs + 1);
        AutoCom_FreeStatement(s);
        EXPECT_EQ(RefsOf(static_cast<IDispatch*>(raw)), wrappedRefs);
    }
    // A VARIANT by address is copied; its text is the statement's own.
    VARIANT source;
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = SysAllocString(L"copied");
    AutoComStatement* s = nullptr;
    std::wstring cmd = L"N(" + std::to_wstring((uintptr_t)&source) + L" As Variant)";
    ASSERT_EQ(AutoCom_PrepareStatement(cmd.c_str(), &s), S_OK);
    EXPECT_STREQ(V_BSTR(&s->ArgBlock[0][19]), L"copied");
    // Equal text but a different BSTR pointer, so freeing the statement and clearing source later
    // never free the same string twice.
    EXPECT_NE(V_BSTR(&s->ArgBlock[0][19]), V_BSTR(&source));
    AutoCom_FreeStatement(s);
    VariantClear(&source);
    wrapped->Release();
    EXPECT_EQ(raw->Release(), 0u);
}

TEST_F(Invoke, FailedBSTRCreationIsOutOfMemory) {
    // A hook that never yields a string makes both statement parsing and AutoCom_GetObject fail
    // with E_OUTOFMEMORY instead of proceeding with a null name.
    MakeBSTRHook = [](const wchar_t*) -> BSTR { return nullptr; };
    AutoComStatement* s = nullptr;
    EXPECT_EQ(AutoCom_PrepareStatement(L"Name(1)", &s), E_OUTOFMEMORY);
    EXPECT_EQ(AutoCom_GetObject(L"SomeFile", L"", 0), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_OUTOFMEMORY);
    // Startup puts the library's own AutoCom_MakeBSTR back. The following fixtures rely on that
    // after this test replaced the hook.
    AutoCom_Startup();
    EXPECT_EQ(MakeBSTRHook, &AutoCom_MakeBSTR);
}

// Another hook sees every member name, also one that an earlier statement of
// the thread had already made.
TEST_F(Invoke, AnotherHookMakesEveryMemberName) {
    // The counter is static because the hook is a captureless lambda: only such a lambda converts
    // to the plain function pointer MakeBSTRHook holds.
    static int calls;
    calls = 0;
    MakeBSTRHook = [](const wchar_t* text) -> BSTR {
        ++calls;
        return SysAllocString(text);
    };
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int before = calls;
        EXPECT_EQ(o->GetIntegerProperty(L"Child\\Number"), 42);
        // "Child\Number" has two member names, so two hook calls are expected in every round, not
        // only the first.
        EXPECT_EQ(calls - before, 2);
        before = calls;
        AutoComStatement* s = nullptr;
        // Preparing a statement without invoking it already builds its one member name through the
        // hook.
        ASSERT_EQ(AutoCom_PrepareStatement(L"Number", &s), S_OK);
        AutoCom_FreeStatement(s);
        EXPECT_EQ(calls - before, 1);
    }
    // From here the counter no longer changes, since the hook is no longer the counting lambda.
    AutoCom_Startup();
    // Back to the layer's own hook: the names still come out right.
    EXPECT_EQ(o->GetIntegerProperty(L"Child\\Number"), 42);
    // Repeating the same chain checks that a second pass after the hook change still resolves both
    // names to 42.
    EXPECT_EQ(o->GetIntegerProperty(L"Child\\Number"), 42);
    o->Release();
    raw->Release();
}

// A decimal beyond the range of a double is still a number.
TEST_F(Invoke, DecimalBeyondDoubleRangeIsANumber) {
    // A 400-digit value tests how the number parser handles extremes. 0.000…1 underflows to 0.0,
    // and -1 followed by 400 zeros overflows to -HUGE_VAL. Both stay VT_R8 numbers, unlike the
    // 20-digit integer in the table, which is E_INVALIDARG.
    const std::wstring zeros(400, L'0');
    AutoComStatement* s = nullptr;
    const std::wstring cmd = L"Echo(0." + zeros + L"1, -1" + zeros + L".0)";
    ASSERT_EQ(AutoCom_PrepareStatement(cmd.c_str(), &s), S_OK);
    ASSERT_EQ(s->ArgCount[0], 2);
    EXPECT_EQ(V_VT(&s->ArgBlock[0][19]), VT_R8);
    EXPECT_EQ(V_R8(&s->ArgBlock[0][19]), 0.0);
    EXPECT_EQ(V_VT(&s->ArgBlock[0][18]), VT_R8);
    EXPECT_EQ(V_R8(&s->ArgBlock[0][18]), -HUGE_VAL);
    AutoCom_FreeStatement(s);
}

// ---------------------------------------------------------------------------
// Creation and release.

TEST_F(Invoke, WrapAndRelease) {
    // A null dispatch and an empty object name are rejected before any record exists, so the live
    // count stays 0.
    EXPECT_EQ(AutoCom_WrapDispatch(nullptr), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_INVALIDARG);
    EXPECT_EQ(AutoCom_GetObject(L"", L"", 1), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_INVALIDARG);
    EXPECT_EQ(AutoCom_LiveObjectCount(), 0);

    TestObject* raw = nullptr;
    AutoComObject* a = Wrap(raw);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_OK);
    // Wrapping the same dispatch again gives a second, independent record, so the live count is 2
    // and releasing one leaves the other usable.
    AutoComObject* b = AutoCom_WrapDispatch(static_cast<IDispatch*>(raw));
    EXPECT_NE(a, b);
    EXPECT_EQ(AutoCom_LiveObjectCount(), 2);
    EXPECT_EQ(a->ContainerControl, 0);
    EXPECT_EQ(a->ContainerWindow, nullptr);
    EXPECT_EQ(a->EventSink, nullptr);
    // The returned pointer carries a reference of its own. The test releases it so that raw's
    // final Release can return 0.
    IDispatch* d = a->GetDispatch();
    EXPECT_EQ(d, static_cast<IDispatch*>(raw));
    d->Release();
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(b->GetIntegerProperty(L"Number"), 42); // the other record still works
    EXPECT_EQ(b->Release(), 0);
    EXPECT_EQ(AutoCom_LiveObjectCount(), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), 0); // records released with the last object
    EXPECT_EQ(raw->Release(), 0u);
}

// ---------------------------------------------------------------------------
// Invocation.

TEST_F(Invoke, GettersConvertResults) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    EXPECT_EQ(o->GetIntegerProperty(L"Number()"), 42);
    // Flag comes back as -1, the automation value for true, and Text is converted from its string
    // form to 42.
    EXPECT_EQ(o->GetIntegerProperty(L"Flag"), -1);
    EXPECT_EQ(o->GetIntegerProperty(L"Text"), 42);
    EXPECT_EQ(o->GetStringProperty(L"Name"), L"TestObject");
    EXPECT_EQ(o->GetStringProperty(L"Number"), L"42");
    EXPECT_DOUBLE_EQ(o->GetRealProperty(L"Real"), 2.5);
    // Dates become seconds since 1970-01-01 via (date - 25569) * 86400. 43200 is half a day past
    // that start, and 25568 gives -86400.
    EXPECT_EQ(o->GetDateProperty(L"When"), 43200);
    raw->when = 25568.0; // 1969-12-31
    EXPECT_EQ(o->GetDateProperty(L"When"), -86400);
    // 30000 days * 86400 = 2,592,000,000, above the 2,147,483,647 a signed 32-bit value holds. So
    // the getter returns 0 and records DISP_E_OVERFLOW.
    raw->when = 25569.0 + 30000.0; // 2052: beyond 32-bit seconds
    EXPECT_EQ(o->GetDateProperty(L"When"), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_OVERFLOW);
    raw->when = 25569.0 + 1.5 / 86400.0; // 1.5 s rounds to the even 2
    EXPECT_EQ(o->GetDateProperty(L"When"), 2);
    // Getters invoke with method and property-get flags together, so a member works whether the
    // server exposes it as a method or a property.
    EXPECT_EQ(raw->last.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);

    // The VARIANT is allocated with the COM task allocator. The caller clears its contents and
    // then frees it with CoTaskMemFree.
    VARIANT* v = o->GetVariantProperty(L"Number");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(V_VT(v), VT_I4);
    VariantClear(v);
    CoTaskMemFree(v);
    EXPECT_EQ(o->GetVariantProperty(L"Missing"), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_UNKNOWNNAME);

    // Asking for VT_UNKNOWN returns the server's IUnknown directly, which the caller releases
    // itself.
    IUnknown* unk = static_cast<IUnknown*>(o->GetObjectProperty(L"Unknown", nullptr, VT_UNKNOWN));
    ASSERT_NE(unk, nullptr);
    EXPECT_EQ(AutoCom_LiveObjectCount(), 1); // no record for an IUnknown
    unk->Release();
    o->Release();
    raw->Release();
}

TEST_F(Invoke, FailureValuesAndCodes) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // An empty command fails during parsing, so the server's invokeCount stays 0.
    EXPECT_EQ(o->GetIntegerProperty(L""), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_INVALIDARG);
    EXPECT_EQ(raw->invokeCount, 0);
    EXPECT_EQ(o->GetStringProperty(L"Missing"), L"");
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(AutoCom_GetLastErrorText(), L"Method/property not supported by this object.");
    // Name yields a string that cannot become a double, so the real getter returns 0.0 with
    // DISP_E_TYPEMISMATCH.
    EXPECT_EQ(o->GetRealProperty(L"Name"), 0.0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(o->GetObjectProperty(L"Number"), nullptr);
    // Invoke returns the HRESULT it records, so the unclosed parenthesis comes back as
    // E_INVALIDARG.
    EXPECT_EQ(o->Invoke(L"Name(1"), E_INVALIDARG);
    EXPECT_EQ(o->Invoke(L""), E_INVALIDARG);
    o->Release();
    raw->Release();
}

TEST_F(Invoke, ChainsWalkFromObjectToObject) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    EXPECT_EQ(o->GetStringProperty(L"Child()\\Child\\Name"), L"TestObject");
    // Each object-valued step of a chain is walked internally. Only the final object gets a
    // record, so the live count is 2: the parent and this child.
    auto* child = static_cast<AutoComObject*>(o->GetObjectProperty(L"Child()\\Children(0 As Long)"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(AutoCom_LiveObjectCount(), 2);
    EXPECT_EQ(child->GetIntegerProperty(L"Number"), 42);
    child->Release();

    // A Nothing in the middle.
    EXPECT_EQ(o->GetIntegerProperty(L"Child\\Nothing()\\Number"), 0);
    // A null object in the middle ends the chain with S_FALSE rather than a failure, and the text
    // names the member that returned it.
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_FALSE);
    EXPECT_EQ(AutoCom_GetLastErrorText(),
              L"The operation completed, but was only partially successful. (The 'Nothing' property returned a NULL "
              L"object!)");
    // Invoke and SetProperty report the same S_FALSE when the chain meets a null object.
    EXPECT_EQ(o->Invoke(L"Nothing\\Number"), S_FALSE);
    EXPECT_EQ(o->SetProperty(L"Nothing\\Value = 1"), S_FALSE);
    // Nothing as the final object.
    EXPECT_EQ(o->GetObjectProperty(L"Nothing"), nullptr);
    // When the null object is the final result, the text names no member.
    EXPECT_EQ(AutoCom_GetLastErrorText(),
              L"The operation completed, but was only partially successful. (The property returned a NULL object!)");
    // A number in the middle ends the chain with the conversion's code.
    int before = raw->invokeCount;
    // A number where an object is needed stops the chain after one server call. The second
    // "Number" is never invoked, as the invokeCount check confirms.
    EXPECT_EQ(o->GetIntegerProperty(L"Number\\Number"), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(raw->invokeCount, before + 1);
    o->Release();
    raw->Release();
}

TEST_F(Invoke, SettersNameTheValue) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // A property put passes the value as a single named argument with DISPID_PROPERTYPUT and asks
    // for no result.
    EXPECT_EQ(o->SetProperty(L"Value = 5"), S_OK);
    EXPECT_EQ(raw->last.flags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(raw->last.cArgs, 1u);
    EXPECT_EQ(raw->last.cNamedArgs, 1u);
    EXPECT_EQ(raw->last.named, DISPID_PROPERTYPUT);
    EXPECT_FALSE(raw->last.hadResult);
    EXPECT_EQ(o->GetIntegerProperty(L"Value"), 5);

    // SetPropertyRef uses DISPATCH_PROPERTYPUTREF. The arguments reach the server in reverse
    // order, so the assigned 'x' is args[0] and the index 2 is args[1].
    EXPECT_EQ(o->SetPropertyRef(L"Value(2) = 'x'"), S_OK);
    EXPECT_EQ(raw->last.flags, DISPATCH_PROPERTYPUTREF);
    ASSERT_EQ(raw->last.cArgs, 2u);
    EXPECT_EQ(V_VT(&raw->last.args[0]), VT_BSTR); // the named value comes first
    EXPECT_EQ(V_I1(&raw->last.args[1]), 2);

    // #opt is passed as VT_ERROR holding DISP_E_PARAMNOTFOUND, the automation form of an omitted
    // optional argument. Being last, it lands in args[0].
    EXPECT_EQ(o->Invoke(L"Echo(1, 'two', #opt)"), S_OK);
    EXPECT_EQ(raw->last.flags, DISPATCH_METHOD);
    EXPECT_EQ(raw->last.cNamedArgs, 0u);
    ASSERT_EQ(raw->last.cArgs, 3u);
    EXPECT_EQ(V_VT(&raw->last.args[0]), VT_ERROR);
    EXPECT_EQ(V_ERROR(&raw->last.args[0]), DISP_E_PARAMNOTFOUND);
    EXPECT_STREQ(V_BSTR(&raw->last.args[1]), L"two");

    // By reference: the callee sees the caller's variable.
    LONG variable = 17;
    // With ByRef the number is read as an address: the argument becomes VT_I4 | VT_BYREF pointing
    // at the caller's LONG.
    std::wstring cmd = L"Echo(" + std::to_wstring((uintptr_t)&variable) + L" ByRef As Long)";
    EXPECT_EQ(o->Invoke(cmd.c_str()), S_OK);
    ASSERT_EQ(raw->last.cArgs, 1u);
    EXPECT_EQ(V_VT(&raw->last.args[0]), VT_I4 | VT_BYREF);
    EXPECT_EQ(V_I4REF(&raw->last.args[0]), &variable);
    o->Release();
    raw->Release();
}

TEST_F(Invoke, PreparedStatementIsReused) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    AutoComStatement* s = nullptr;
    ASSERT_EQ(AutoCom_PrepareStatement(L"Child\\Number", &s), S_OK);
    // Once a statement is given, the command text is not parsed. Even nullptr is accepted, and the
    // same statement serves every call.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o->GetIntegerProperty(L"ignored text", s), 42);
    EXPECT_EQ(o->GetIntegerProperty(nullptr, s), 42);
    // The error is set first so the next check proves that AutoCom_FreeStatement itself records
    // S_OK.
    AutoCom_SetError(E_FAIL, 0, L"");
    EXPECT_EQ(AutoCom_FreeStatement(s), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_OK);
    o->Release();
    raw->Release();
}

TEST_F(Invoke, ServerExceptionKeepsItsDescription) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // A server exception with its own description keeps that text. FailPlain gives none, so the
    // library's default message is used.
    EXPECT_EQ(o->GetIntegerProperty(L"Fail"), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_EXCEPTION);
    EXPECT_EQ(AutoCom_GetLastErrorText(), L"Server failure");
    EXPECT_EQ(o->Invoke(L"FailPlain"), DISP_E_EXCEPTION);
    EXPECT_EQ(AutoCom_GetLastErrorText(), L"An exception occurred during the execution of this method/property.");
    o->Release();
    raw->Release();
}

TEST_F(Invoke, TypeLibraryObject) {
    CounterParts counter = MakeCounter(7);
    ASSERT_NE(counter.dispatch, nullptr);
    ULONG start = RefsOf(counter.unknown);
    // The counter object answers through a type library. Names match regardless of case ("value",
    // "VALUE()"), and a text put into the numeric Value fails with DISP_E_TYPEMISMATCH.
    AutoComObject* o = AutoCom_WrapDispatch(counter.unknown);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetIntegerProperty(L"Value"), 7);
    EXPECT_EQ(o->SetProperty(L"value = 12"), S_OK);
    EXPECT_EQ(o->GetIntegerProperty(L"VALUE()"), 12);
    EXPECT_EQ(o->SetProperty(L"Value = 'abc'"), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(o->GetStringProperty(L"Name"), L"Counter");
    EXPECT_EQ(o->GetIntegerProperty(L"Nope"), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_UNKNOWNNAME);
    o->Release();
    // After release the count is back to its start, so the wrapper left no reference behind.
    EXPECT_EQ(RefsOf(counter.unknown), start);
    FreeCounter(counter);
}

// ---------------------------------------------------------------------------
// Enumerations.

using Enumeration = AutoComTest;

TEST_F(Enumeration, ObjectsVariantsAndReset) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // The enumeration keeps working after its parent and the server object are released. At the
    // end NextObject returns nullptr with S_FALSE, and Reset starts again from item 0.
    AutoComEnumeration* e = o->CreateEnumeration(L"Items");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Parent, o);
    o->Release(); // the enumeration does not need its parent
    raw->Release();
    std::vector<long long> seen;
    while (AutoComObject* item = e->NextObject()) {
        seen.push_back(item->GetIntegerProperty(L"Value"));
        item->Release();
    }
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_FALSE);
    EXPECT_EQ(seen, (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(e->Reset(), S_OK);
    AutoComObject* first = e->NextObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetIntegerProperty(L"Value"), 0);
    first->Release();
    e->Release();
}

TEST_F(Enumeration, NumbersEmptyAndNotACollection) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    AutoComEnumeration* e = o->CreateEnumeration(L"Numbers");
    ASSERT_NE(e, nullptr);
    // Items that are numbers are not objects, so NextObject gives nullptr with
    // DISP_E_TYPEMISMATCH. That consumed an item, which is why Reset comes before reading 1 to 3
    // as variants.
    EXPECT_EQ(e->NextObject(), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_TYPEMISMATCH);
    e->Reset();
    for (int expected = 1; expected <= 3; ++expected) {
        VARIANT* v = e->NextVariant();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(V_I4(v), expected);
        VariantClear(v);
        CoTaskMemFree(v);
    }
    EXPECT_EQ(e->NextVariant(), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_FALSE);
    e->Release();

    // An empty collection ends at once with S_FALSE rather than an error.
    e = o->CreateEnumeration(L"EmptyItems");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->NextObject(), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_FALSE);
    e->Release();

    // The three failures are distinguished by code: no enumerator on the object itself is
    // DISP_E_MEMBERNOTFOUND, a null member is S_FALSE, and a null enumerator is E_POINTER.
    EXPECT_EQ(o->CreateEnumeration(L""), nullptr); // the object itself is no collection
    EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(o->CreateEnumeration(L"Nothing"), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_FALSE);
    EXPECT_EQ(o->CreateEnumeration(L"NullEnum"), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_POINTER);
    o->Release();
    raw->Release();
}

TEST_F(Enumeration, CollectionItselfAndNullItems) {
    // A collection of two items wrapped directly, so "" enumerates the collection object itself.
    TestObject* coll = MakeCollection(2, {});
    AutoComObject* o = AutoCom_WrapDispatch(static_cast<IDispatch*>(coll));
    AutoComStatement* s = nullptr;
    ASSERT_EQ(AutoCom_PrepareStatement(L"Missing", &s), S_OK);
    AutoComEnumeration* e = o->CreateEnumeration(L"", s); // "" enumerates the object, statement unused
    ASSERT_NE(e, nullptr);
    int count = 0;
    while (AutoComObject* item = e->NextObject()) {
        ++count;
        item->Release();
    }
    EXPECT_EQ(count, 2);
    e->Release();
    AutoCom_FreeStatement(s);

    e = o->CreateEnumeration(L"NullItems");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->NextObject(), nullptr); // a null item is no object...
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_POINTER);
    AutoComObject* next = e->NextObject(); // ...and the enumeration goes on
    ASSERT_NE(next, nullptr);
    next->Release();
    EXPECT_EQ(e->NextObject(), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_FALSE);
    e->Release();
    o->Release();
    coll->Release();
}

// ---------------------------------------------------------------------------
// Error records on one thread.

using ErrorRecords = AutoComTest;

TEST_F(ErrorRecords, MessageTable) {
    struct Case {
        HRESULT code;
        int fromException;
        const wchar_t* text;
        std::wstring expected;
    };
    // S_FALSE with text appends it in parentheses. DISP_E_EXCEPTION with the flag set uses the
    // given text, or a default when it is empty. Unknown codes print in uppercase hex without
    // leading zeros, as 0xABC shows.
    const Case cases[] = {
        {S_OK, 0, L"", L"Okay."},
        {S_FALSE, 0, L"", L"The operation completed, but was only partially successful."},
        {S_FALSE, 0, L"why", L"The operation completed, but was only partially successful. (why)"},
        {E_FAIL, 0, L"", L"Unspecified error."},
        {E_INVALIDARG, 0, L"",
         L"One or more arguments are invalid. Possibly a numerical overflow or too many nested objects, -if so, try "
         L"splitting your method call into two or more subcalls."},
        {E_OUTOFMEMORY, 0, L"",
         L"Problem allocating memory.\r\n\r\n(Possibly too many method arguments. Each method/property is limited by "
         L"AutoCom to a maximum of 20 arguments.)"},
        {E_ACCESSDENIED, 0, L"", L"A 'general' access denied error."},
        {REGDB_E_CLASSNOTREG, 0, L"",
         L"Invalid progID/CLSID. Check your spelling of the programmatic identifier. Also check that the component / "
         L"ActiveX control has been registered."},
        {DISP_E_EXCEPTION, 1, L"", L"An exception occurred during the execution of this method/property."},
        {DISP_E_EXCEPTION, 1, L"boom", L"boom"},
        {(HRESULT)0x80041234, 0, L"",
         std::wstring(L"Unknown error. (Code : Hex 80041234). Please report this error code to the author at '") +
             AutoComContactAddress + L"'"},
        {(HRESULT)0x00000ABC, 0, L"",
         std::wstring(L"Unknown error. (Code : Hex ABC). Please report this error code to the author at '") +
             AutoComContactAddress + L"'"},
    };
    for (const Case& c : cases) {
        AutoCom_SetError(c.code, c.fromException, c.text);
        EXPECT_EQ(AutoCom_GetLastErrorCode(), c.code);
        EXPECT_EQ(AutoCom_GetLastErrorText(), c.expected);
    }
    // Without the flag DISP_E_EXCEPTION keeps what was there; -1 changes nothing.
    AutoCom_SetError(DISP_E_EXCEPTION, 1, L"server text");
    AutoCom_SetError(DISP_E_EXCEPTION, 0, L"");
    AutoCom_SetError((HRESULT)-1, 0, L"");
    EXPECT_EQ(AutoCom_GetLastErrorText(), L"server text");
}

TEST_F(ErrorRecords, Win32Facility) {
    wchar_t* system = nullptr;
    // The expected text is taken from the system's own message for error 2, so the test does not
    // depend on the system language.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   2, 0, (LPWSTR)&system, 0, nullptr);
    ASSERT_NE(system, nullptr);
    std::wstring expected = std::wstring(L"(FACILITY_WIN32 error 2) ") + system;
    LocalFree(system);
    AutoCom_SetError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0, L"");
    EXPECT_EQ(AutoCom_GetLastErrorText(), expected);
    // Facility 7 with the severity bit clear is decoded the same way as the full failure code.
    AutoCom_SetError((HRESULT)0x00070002, 0, L""); // severity bit clear
    EXPECT_EQ(AutoCom_GetLastErrorText(), expected);
    // Code 65535 has no system message, so the fallback text follows the same "(FACILITY_WIN32
    // error N)" prefix.
    AutoCom_SetError((HRESULT)0x8007FFFF, 0, L"");
    EXPECT_EQ(AutoCom_GetLastErrorText(),
              L"(FACILITY_WIN32 error 65535) Unable to retrieve error description from system!");
}

TEST_F(ErrorRecords, LastReleaseEmptiesTheRecords) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    AutoCom_SetError(E_FAIL, 0, L"");
    // Setting an error allocates the thread's slot and a record. A second error on the same thread
    // reuses that record instead of adding one.
    EXPECT_TRUE(AutoCom_ErrorSlotAllocated());
    LONG records = AutoCom_ErrorRecordCount();
    EXPECT_GE(records, 1);
    AutoCom_SetError(E_POINTER, 0, L"");
    EXPECT_EQ(AutoCom_ErrorRecordCount(), records); // the thread's record is reused
    // Releasing the last object frees every record and the slot, so the last error reads as 0
    // afterwards.
    o->Release();
    EXPECT_EQ(AutoCom_ErrorRecordCount(), 0);
    EXPECT_FALSE(AutoCom_ErrorSlotAllocated());
    EXPECT_EQ(AutoCom_GetLastErrorCode(), 0);
    // After that, -1 allocates the slot again but stores no code. E_FAIL then creates exactly one
    // record.
    AutoCom_SetError((HRESULT)-1, 0, L""); // allocates the slot, records nothing
    EXPECT_EQ(AutoCom_ErrorRecordCount(), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), 0);
    AutoCom_SetError(E_FAIL, 0, L"");
    EXPECT_EQ(AutoCom_ErrorRecordCount(), 1);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_FAIL);
    raw->Release();
}

} // namespace
