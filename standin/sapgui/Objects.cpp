// The scripting objects: one IDispatch class whose members depend on what it
// stands for. Names resolve through the type library's dispatch interfaces,
// so the objects answer exactly what the library describes.
#include "standin/sapgui/Internal.h"
#include "standin/sapgui/DispIds.h"

namespace sapgui_standin {

namespace {

// The kind of scripting interface an object presents. Root, Info and Collection have no node kind
// of their own.
enum class Kind { Root, Engine, Connection, Session, Info, Element, Collection };

// Gives the name of the dispatch interface in the type library that supplies the object's members
// and IID.
const wchar_t* InterfaceName(Kind k) {
    switch (k) {
    case Kind::Root:
        return L"IGuiRotEntry";
    case Kind::Engine:
        return L"IGuiApplication";
    case Kind::Connection:
        return L"IGuiConnection";
    case Kind::Session:
        return L"IGuiSession";
    case Kind::Info:
        return L"IGuiSessionInfo";
    case Kind::Element:
        return L"IGuiComponent";
    case Kind::Collection:
        return L"IGuiCollection";
    }
    return L"";
}

// An entry of a collection: a scripting object, a text or a nested collection.
struct Item {
    // An entry uses one of node, list or text. Readers check node first, then list, and fall back
    // to text.
    std::shared_ptr<Node> node;
    std::wstring text;
    std::shared_ptr<std::vector<Item>> list;
};
using ItemList = std::shared_ptr<std::vector<Item>>;

Item TextItem(const std::wstring& t) {
    Item i;
    i.text = t;
    return i;
}
Item ListItem(std::initializer_list<Item> items) {
    Item i;
    i.list = std::make_shared<std::vector<Item>>(items);
    return i;
}

const wchar_t kSource[] = L"SapGuiStandIn";

// With an EXCEPINFO, the error travels as DISP_E_EXCEPTION carrying scode, source and text.
// Without one, the caller gets scode itself.
HRESULT Raise(EXCEPINFO* ei, HRESULT scode, const std::wstring& text) {
    if (!ei) return scode;
    ZeroMemory(ei, sizeof *ei);
    ei->scode = scode;
    ei->bstrSource = SysAllocString(kSource);
    ei->bstrDescription = SysAllocString(text.c_str());
    return DISP_E_EXCEPTION;
}

// Treats as not given: a null pointer, VT_EMPTY, or the VT_ERROR with DISP_E_PARAMNOTFOUND that
// stands for an omitted optional argument.
bool Missing(const VARIANT* v) {
    return !v || V_VT(v) == VT_EMPTY || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

// Renders an argument for the call log. An omitted argument gives "#opt", strings are quoted,
// other values are converted to text with booleans as words, and anything that cannot be converted
// gives "?". Example: the arguments "wnd[0]" and true log as "'wnd[0]', True".
std::wstring Describe(const VARIANT* v) {
    if (Missing(v)) return L"#opt";
    VARIANT t;
    VariantInit(&t);
    std::wstring s;
    bool text = V_VT(v) == VT_BSTR || V_VT(v) == (VT_BSTR | VT_BYREF);
    if (SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(v), VARIANT_ALPHABOOL, VT_BSTR)))
        s = V_BSTR(&t) ? std::wstring(V_BSTR(&t), SysStringLen(V_BSTR(&t))) : L"";
    else
        s = L"?";
    VariantClear(&t);
    return text ? L"'" + s + L"'" : s;
}

// One COM class for every scripting object. It keeps the model alive through model_ and knows its
// root index and Kind. Except for root and collection objects, it also holds the node it stands
// for; collections hold items_ instead. The constructor counts the object in the model's
// statistics, and Release undoes that when the last reference goes.
class DispObject : public IDispatch {
public:
    DispObject(std::shared_ptr<Model> model, size_t root, Kind kind, std::shared_ptr<Node> node)
        : model_(std::move(model)), root_(root), kind_(kind), node_(std::move(node)) {
        if (kind_ == Kind::Root)
            ++model_->rootObjects;
        else
            ++model_->liveObjects;
        // Matches refs_ starting at 1, so for non-root objects outstandingRefs tracks the sum of
        // all refs_.
        Count(+1);
    }

    // Wraps a node in a new object whose single reference belongs to the caller.
    static DispObject* ForNode(const std::shared_ptr<Model>& m, size_t root, const std::shared_ptr<Node>& n) {
        Kind k = Kind::Element;
        switch (n->kind) {
        case NodeKind::Engine:
            k = Kind::Engine;
            break;
        case NodeKind::Connection:
            k = Kind::Connection;
            break;
        case NodeKind::Session:
            k = Kind::Session;
            break;
        case NodeKind::Element:
            k = Kind::Element;
            break;
        }
        return new DispObject(m, root, k, n);
    }

    // Makes a collection over items. The vector is shared, not copied, with other collections
    // built from the same list.
    static DispObject* ForList(const std::shared_ptr<Model>& m, size_t root, ItemList items) {
        auto* o = new DispObject(m, root, Kind::Collection, nullptr);
        o->items_ = std::move(items);
        return o;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // own stays IID_NULL when the library has no interface of that name.
        IID own = IID_NULL;
        model_->InterfaceInfo(InterfaceName(kind_), &own);
        // Answers IUnknown, IDispatch and the interface named for this Kind, always with the same
        // pointer.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == own) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The references on root objects are not counted: the running object
    // table and the marshalling layer hold some of their own.
    void Count(long delta) {
        if (kind_ != Kind::Root) model_->outstandingRefs += delta;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        Count(+1);
        return ++refs_;
    }
    // When the count reaches zero, the object leaves the live or root count and deletes itself.
    STDMETHODIMP_(ULONG) Release() override {
        Count(-1);
        ULONG r = --refs_;
        if (r == 0) {
            if (kind_ == Kind::Root)
                --model_->rootObjects;
            else
                --model_->liveObjects;
            delete this;
        }
        return r;
    }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        if (!n) return E_POINTER;
        *n = TypeInfo() ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* ti = TypeInfo();
        if (!ti) return TYPE_E_CANTLOADLIBRARY;
        ti->AddRef();
        *out = ti;
        return S_OK;
    }
    // Names are resolved by the type info of the object's interface, so a member exists exactly
    // when the library lists it. Failed lookups are logged with "?" before the name.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        ITypeInfo* ti = TypeInfo();
        if (!ti) return TYPE_E_CANTLOADLIBRARY;
        HRESULT hr = ti->GetIDsOfNames(names, count, ids);
        if (FAILED(hr) && count > 0 && names && names[0]) model_->Log(Label() + L"\t?" + names[0] + L"\t\t" + Hex(hr));
        return hr;
    }
    // Logs every call after it runs as object label, member name, arguments and result, separated
    // by tabs. rgvarg holds the arguments last first, so the loop reads it backwards to log them
    // in call order.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* ei,
                        UINT* argErr) override {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        if (!dp) dp = &none;
        if (result) VariantInit(result);
        std::wstring args;
        for (UINT i = 0; i < dp->cArgs; ++i) {
            if (i) args += L", ";
            args += Describe(&dp->rgvarg[dp->cArgs - 1 - i]);
        }
        std::wstring label = Label(); // before the call, which may remove the object
        HRESULT hr = Call(id, flags, dp, result, ei, argErr);
        model_->Log(label + L"\t" + MemberName(id) + L"\t" + args + L"\t" +
                    (SUCCEEDED(hr) ? std::wstring(L"ok") : Hex(hr)));
        return hr;
    }

private:
    virtual ~DispObject() = default;

    // Formats the code as 0x followed by eight upper-case hex digits.
    static std::wstring Hex(HRESULT hr) {
        wchar_t b[16];
        wsprintfW(b, L"0x%08X", (unsigned)hr);
        return b;
    }

    ITypeInfo* TypeInfo() { return model_->InterfaceInfo(InterfaceName(kind_)); }

    // Gives the label used in the log: the root's name, a fixed text for collections, or the node
    // id, with " (info)" added for session information objects.
    std::wstring Label() const {
        switch (kind_) {
        case Kind::Root:
            return model_->roots[root_].name;
        case Kind::Collection:
            return L"(collection)";
        case Kind::Info:
            return node_->Id() + L" (info)";
        default:
            return node_->Id();
        }
    }

    // Falls back to "#" and the number, such as "#5", when the type info has no name for the
    // DISPID.
    std::wstring MemberName(DISPID id) {
        ITypeInfo* ti = TypeInfo();
        BSTR name = nullptr;
        UINT n = 0;
        std::wstring s = L"#" + std::to_wstring(id);
        if (ti && SUCCEEDED(ti->GetNames(id, &name, 1, &n)) && n == 1 && name) s = name;
        SysFreeString(name);
        return s;
    }

    // --- results -----------------------------------------------------------------
    static HRESULT Str(VARIANT* r, const std::wstring& s) {
        // With no result variant, the value is dropped and the call still succeeds.
        if (!r) return S_OK;
        V_VT(r) = VT_BSTR;
        V_BSTR(r) = SysAllocStringLen(s.data(), (UINT)s.size());
        return V_BSTR(r) ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Long(VARIANT* r, long n) {
        if (r) {
            V_VT(r) = VT_I4;
            V_I4(r) = n;
        }
        return S_OK;
    }
    static HRESULT Bool(VARIANT* r, bool b) {
        if (r) {
            V_VT(r) = VT_BOOL;
            V_BOOL(r) = b ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    }
    static HRESULT Obj(VARIANT* r, IDispatch* d) {
        // When the caller wants no result, the new object is released at once so its reference is
        // not lost.
        if (!r) {
            if (d) d->Release();
            return S_OK;
        }
        V_VT(r) = VT_DISPATCH;
        V_DISPATCH(r) = d;
        return S_OK;
    }

    // --- arguments ---------------------------------------------------------------
    // Positional argument i (0 = first), or null when not given.
    static const VARIANT* Arg(DISPPARAMS* dp, UINT i) {
        // Named arguments sit at the front of rgvarg, so positional i is at index cArgs-1-i.
        // Example with three positional arguments: i=0 is rgvarg[2].
        UINT n = dp->cArgs - dp->cNamedArgs;
        return i < n ? &dp->rgvarg[dp->cArgs - 1 - i] : nullptr;
    }
    // Converts positional argument i to vt into out, which is always initialised first. A missing
    // argument gives DISP_E_PARAMNOTOPTIONAL. A failed conversion stores the rgvarg index in
    // argErr and becomes DISP_E_TYPEMISMATCH, unless it overflowed.
    static HRESULT ArgAs(DISPPARAMS* dp, UINT i, VARTYPE vt, VARIANT* out, UINT* argErr) {
        VariantInit(out);
        const VARIANT* a = Arg(dp, i);
        if (Missing(a)) return DISP_E_PARAMNOTOPTIONAL;
        HRESULT hr = VariantChangeType(out, const_cast<VARIANT*>(a), 0, vt);
        if (FAILED(hr)) {
            if (argErr) *argErr = dp->cArgs - 1 - i;
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }

    // --- members -----------------------------------------------------------------
    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* ei, UINT* argErr) {
        // A put must carry exactly one named argument, DISPID_PROPERTYPUT, which is how property
        // assignments pass the new value. Method and get calls take no named arguments.
        bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        bool get = (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
        if (put) {
            if (dp->cNamedArgs != 1 || dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
        } else if (dp->cNamedArgs) {
            return DISP_E_NONAMEDARGS;
        }
        if (!put && !get) return DISP_E_MEMBERNOTFOUND;
        // Any call on an object whose node, or an ancestor of that node, was removed fails before
        // the member is looked at. Collections have no node, so they keep answering.
        if (node_ && IsDetached(*node_))
            return Raise(ei, E_FAIL, L"The object no longer exists: its session was closed or it was removed.");
        UINT positional = dp->cArgs - dp->cNamedArgs;
        // Gives a non-zero HRESULT when more than n positional arguments were passed, so its
        // result can be tested directly in an if.
        auto maxArgs = [&](UINT n) { return positional > n ? DISP_E_BADPARAMCOUNT : S_OK; };

        // The only put the engine accepts. With no positional arguments, rgvarg[0] is the named
        // new value.
        if (put && kind_ == Kind::Engine && id == SG_DISPID_HISTORYENABLED) {
            if (positional) return DISP_E_BADPARAMCOUNT;
            VARIANT v;
            VariantInit(&v);
            if (FAILED(VariantChangeType(&v, &dp->rgvarg[0], 0, VT_BOOL))) {
                if (argErr) *argErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            node_->historyEnabled = V_BOOL(&v) != VARIANT_FALSE;
            return S_OK;
        }
        // Elements accept a put of Text only, and only when changeable; any other put reports the
        // member as missing.
        if (put) {
            if (kind_ != Kind::Element || id != SG_DISPID_TEXT) return DISP_E_MEMBERNOTFOUND;
            if (positional) return DISP_E_BADPARAMCOUNT;
            VARIANT v;
            VariantInit(&v);
            HRESULT hr = VariantChangeType(&v, &dp->rgvarg[0], 0, VT_BSTR);
            if (FAILED(hr)) {
                if (argErr) *argErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            if (!node_->changeable) {
                VariantClear(&v);
                return Raise(ei, E_FAIL, L"The field " + node_->Id() + L" is not changeable.");
            }
            node_->text.assign(V_BSTR(&v) ? V_BSTR(&v) : L"", SysStringLen(V_BSTR(&v)));
            VariantClear(&v);
            return S_OK;
        }

        switch (kind_) {
        case Kind::Root:
            // Root objects answer only this member, which hands out the engine of their own root
            // as a new object.
            if (id == SG_DISPID_GETSCRIPTINGENGINE) {
                if (HRESULT hr = maxArgs(0)) return hr;
                return Obj(r, ForNode(model_, root_, model_->roots[root_].engine));
            }
            return DISP_E_MEMBERNOTFOUND;
        case Kind::Collection:
            return CollectionCall(id, dp, r, ei, argErr);
        case Kind::Info:
            // Info objects share the session's node, so detaching the session also makes them
            // fail.
            return InfoCall(id, positional, r);
        default:
            return NodeCall(id, dp, r, ei, argErr);
        }
    }

    // Info properties take no arguments; each returns one field of the session's info block.
    HRESULT InfoCall(DISPID id, UINT positional, VARIANT* r) {
        if (positional) return DISP_E_BADPARAMCOUNT;
        const SessionInfo& i = node_->info;
        switch (id) {
        case SG_DISPID_SYSTEMNAME:
            return Str(r, i.systemName);
        case SG_DISPID_CLIENT:
            return Str(r, i.client);
        case SG_DISPID_USER:
            return Str(r, i.user);
        case SG_DISPID_LANGUAGE:
            return Str(r, i.language);
        case SG_DISPID_PROGRAM:
            return Str(r, i.program);
        case SG_DISPID_TRANSACTION:
            return Str(r, i.transaction);
        case SG_DISPID_APPLICATIONSERVER:
            return Str(r, i.applicationServer);
        case SG_DISPID_MESSAGESERVER:
            return Str(r, i.messageServer);
        case SG_DISPID_GROUP:
            return Str(r, i.group);
        case SG_DISPID_SESSIONNUMBER:
            return Long(r, i.sessionNumber);
        case SG_DISPID_SCREENNUMBER:
            return Long(r, i.screenNumber);
        case SG_DISPID_ISLOWSPEEDCONNECTION:
            return Bool(r, i.lowSpeed);
        case SG_DISPID_SYSTEMNUMBER:
            return Long(r, i.systemNumber);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    HRESULT IndexOutOfRange(EXCEPINFO* ei, long index) {
        return Raise(ei, DISP_E_BADINDEX,
                     L"The collection has no element with the index " + std::to_wstring(index) + L".");
    }

    // Count and Length give the size. Item and ElementAt take a zero-based index, so with three
    // entries 2 is the last and 3 raises DISP_E_BADINDEX. An entry holding a node or a list
    // becomes a new object; otherwise its text is returned.
    HRESULT CollectionCall(DISPID id, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* ei, UINT* argErr) {
        UINT positional = dp->cArgs - dp->cNamedArgs;
        long count = (long)items_->size();
        switch (id) {
        case SG_DISPID_COUNT:
        case SG_DISPID_LENGTH:
            if (positional) return DISP_E_BADPARAMCOUNT;
            return Long(r, count);
        case SG_DISPID_ITEM:
        case SG_DISPID_ELEMENTAT: {
            if (positional > 1) return DISP_E_BADPARAMCOUNT;
            VARIANT v;
            if (HRESULT hr = ArgAs(dp, 0, VT_I4, &v, argErr)) return hr;
            long index = V_I4(&v);
            if (index < 0 || index >= count) return IndexOutOfRange(ei, index);
            const Item& item = (*items_)[index];
            if (item.node) return Obj(r, ForNode(model_, root_, item.node));
            if (item.list) return Obj(r, ForList(model_, root_, item.list));
            return Str(r, item.text);
        }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // Handles engine, connection, session and element objects. Members that take arguments come
    // first, and after them any positional argument is an error. Next come Id, Type, TypeAsNumber
    // and Name, which every node kind answers, and last the members of each kind.
    HRESULT NodeCall(DISPID id, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* ei, UINT* argErr) {
        UINT positional = dp->cArgs - dp->cNamedArgs;
        Node& n = *node_;
        bool element = kind_ == Kind::Element;
        // Members with arguments first.
        switch (id) {
        case SG_DISPID_CHILDREN: {
            if (positional > 1) return DISP_E_BADPARAMCOUNT;
            // Without an index, Children returns a collection of all children; with one, it
            // returns that child directly.
            if (Missing(Arg(dp, 0))) return Obj(r, ChildrenList());
            VARIANT v;
            if (HRESULT hr = ArgAs(dp, 0, VT_I4, &v, argErr)) return hr;
            long index = V_I4(&v);
            if (index < 0 || index >= (long)n.children.size()) return IndexOutOfRange(ei, index);
            return Obj(r, ForNode(model_, root_, n.children[index]));
        }
        // Absolute ids start at the root's engine; other ids walk down from this node. The
        // optional second argument defaults to raising an error; passing false returns an empty
        // object reference when nothing is found.
        case SG_DISPID_FINDBYID: {
            if (positional > 2) return DISP_E_BADPARAMCOUNT;
            VARIANT idv, raise;
            if (HRESULT hr = ArgAs(dp, 0, VT_BSTR, &idv, argErr)) return hr;
            bool raiseError = true;
            if (!Missing(Arg(dp, 1))) {
                if (HRESULT hr = ArgAs(dp, 1, VT_BOOL, &raise, argErr)) {
                    VariantClear(&idv);
                    return hr;
                }
                raiseError = V_BOOL(&raise) != VARIANT_FALSE;
            }
            std::wstring wanted(V_BSTR(&idv) ? V_BSTR(&idv) : L"", SysStringLen(V_BSTR(&idv)));
            VariantClear(&idv);
            auto found = ResolveId(model_->roots[root_].engine, node_, wanted);
            if (found) return Obj(r, ForNode(model_, root_, found));
            if (!raiseError) return Obj(r, nullptr);
            return Raise(ei, E_FAIL, L"The control could not be found by id: " + wanted);
        }
        case SG_DISPID_VISUALIZE: {
            // Turns the highlight for this element's id on or off in the model. A second argument
            // is accepted but not read, and the result is always true.
            if (!element) break;
            if (positional > 2) return DISP_E_BADPARAMCOUNT;
            VARIANT on;
            if (HRESULT hr = ArgAs(dp, 0, VT_BOOL, &on, argErr)) return hr;
            model_->SetHighlight(n.Id(), V_BOOL(&on) != VARIANT_FALSE);
            return Bool(r, true);
        }
        case SG_DISPID_DUMPSTATE: {
            // The optional argument is recorded in the dump as InnerObject.
            if (!element) break;
            if (positional > 1) return DISP_E_BADPARAMCOUNT;
            std::wstring inner;
            if (!Missing(Arg(dp, 0))) {
                VARIANT v;
                if (HRESULT hr = ArgAs(dp, 0, VT_BSTR, &v, argErr)) return hr;
                inner.assign(V_BSTR(&v) ? V_BSTR(&v) : L"", SysStringLen(V_BSTR(&v)));
                VariantClear(&v);
            }
            return Obj(r, ForList(model_, root_, DumpOf(n, inner)));
        }
        }
        // Every member below is a property with no arguments.
        if (positional) return DISP_E_BADPARAMCOUNT;
        switch (id) {
        case SG_DISPID_ID:
            return Str(r, n.Id());
        case SG_DISPID_TYPE:
            return Str(r, n.type);
        case SG_DISPID_TYPEASNUMBER:
            return Long(r, n.typeAsNumber);
        case SG_DISPID_NAME:
            return Str(r, n.name);
        }
        switch (kind_) {
        case Kind::Engine:
            switch (id) {
            case SG_DISPID_CONNECTIONS:
                return Obj(r, ChildrenList());
            case SG_DISPID_MAJORVERSION:
                return Long(r, n.majorVersion);
            case SG_DISPID_MINORVERSION:
                return Long(r, n.minorVersion);
            case SG_DISPID_HISTORYENABLED:
                return Bool(r, n.historyEnabled);
            }
            break;
        case Kind::Connection:
            switch (id) {
            case SG_DISPID_SESSIONS:
                return Obj(r, ChildrenList());
            case SG_DISPID_DESCRIPTION:
                return Str(r, n.description);
            case SG_DISPID_DISABLEDBYSERVER:
                return Bool(r, n.disabledByServer);
            }
            break;
        case Kind::Session:
            switch (id) {
            case SG_DISPID_BUSY:
                return Bool(r, n.busy);
            case SG_DISPID_INFO:
                if (n.infoFails) return Raise(ei, E_FAIL, L"The session information is not available.");
                // Each read of Info creates a new object over the same session node.
                return Obj(r, new DispObject(model_, root_, Kind::Info, node_));
            }
            break;
        case Kind::Element:
            switch (id) {
            case SG_DISPID_SUBTYPE:
                return Str(r, n.subType);
            case SG_DISPID_TEXT:
                return Str(r, n.text);
            case SG_DISPID_TOOLTIP:
                return Str(r, n.tooltip);
            case SG_DISPID_DEFAULTTOOLTIP:
                return Str(r, n.defaultTooltip);
            case SG_DISPID_ICONNAME:
                return Str(r, n.iconName);
            case SG_DISPID_KEY:
                return Str(r, n.key);
            case SG_DISPID_SCREENLEFT:
                return Long(r, n.screenLeft);
            case SG_DISPID_SCREENTOP:
                return Long(r, n.screenTop);
            case SG_DISPID_LEFT:
                return Long(r, n.left);
            case SG_DISPID_TOP:
                return Long(r, n.top);
            case SG_DISPID_WIDTH:
                return Long(r, n.width);
            case SG_DISPID_HEIGHT:
                return Long(r, n.height);
            case SG_DISPID_HANDLE:
                return Long(r, n.handle);
            case SG_DISPID_CHANGEABLE:
                return Bool(r, n.changeable);
            case SG_DISPID_CONTAINERTYPE:
                return Bool(r, n.containerType);
            }
            break;
        default:
            break;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // Takes a snapshot of the current children. Children removed later stay in it but fail when
    // used; children added later are not in it.
    IDispatch* ChildrenList() {
        auto items = std::make_shared<std::vector<Item>>();
        for (const auto& c : node_->children) {
            Item i;
            i.node = c;
            items->push_back(i);
        }
        return ForList(model_, root_, items);
    }

    // State as nested collections: one group per value, each an opcode text
    // followed by a collection of name and value.
    static ItemList DumpOf(const Node& n, const std::wstring& inner) {
        // Example: a Name of "x" becomes the entry ["GP", ["Name", "x"]]. InnerObject comes first,
        // and only when it was given.
        auto top = std::make_shared<std::vector<Item>>();
        auto group = [&](const wchar_t* op, const wchar_t* name, const std::wstring& value) {
            top->push_back(ListItem({TextItem(op), ListItem({TextItem(name), TextItem(value)})}));
        };
        if (!inner.empty()) group(L"GPR", L"InnerObject", inner);
        group(L"GPR", L"Id", n.Id());
        group(L"GPR", L"Type", n.type);
        group(L"GP", L"Name", n.name);
        group(L"GP", L"Text", n.text);
        group(L"GP", L"Changeable", n.changeable ? L"True" : L"False");
        group(L"MR", L"Children.Count", std::to_wstring(n.children.size()));
        group(L"M", L"Visualize", L"True");
        return top;
    }

    // Starts at 1 for the reference handed to whoever created the object.
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<Model> model_;
    size_t root_;
    Kind kind_;
    std::shared_ptr<Node> node_;
    ItemList items_;
};

} // namespace

// Creates the object for one root, with one reference owned by the caller. The type library must
// load first, because every later name lookup and QueryInterface depends on it.
HRESULT CreateRootObject(const std::shared_ptr<Model>& model, size_t rootIndex, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!model || rootIndex >= model->roots.size()) return E_INVALIDARG;
    if (!model->TypeLibrary()) return TYPE_E_CANTLOADLIBRARY;
    *out = new DispObject(model, rootIndex, Kind::Root, nullptr);
    return S_OK;
}

} // namespace sapgui_standin
