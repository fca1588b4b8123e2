// Fixture files: XML read with expat into a complete model, or an error that
// names file and line. The model is handed out only when the whole file is good.
#include "standin/sapgui/Internal.h"

#include <expat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace sapgui_standin {

namespace {

// One row of the type table: a type name and the number TypeNumberOf returns for it. The numbers
// have gaps, so a number cannot be worked out from a row's position.
struct TypeEntry {
    const wchar_t* name;
    long number;
};
// Keep in step with the enumeration GuiComponentType of sapfewse.idl (a test compares them).
const TypeEntry kTypes[] = {
    {L"GuiComponent", 0},
    {L"GuiVComponent", 1},
    {L"GuiVContainer", 2},
    {L"GuiApplication", 10},
    {L"GuiConnection", 11},
    {L"GuiSession", 12},
    {L"GuiFrameWindow", 20},
    {L"GuiMainWindow", 21},
    {L"GuiModalWindow", 22},
    {L"GuiMessageWindow", 23},
    {L"GuiLabel", 30},
    {L"GuiTextField", 31},
    {L"GuiCTextField", 32},
    {L"GuiPasswordField", 33},
    {L"GuiComboBox", 34},
    {L"GuiOkCodeField", 35},
    {L"GuiButton", 40},
    {L"GuiRadioButton", 41},
    {L"GuiCheckBox", 42},
    {L"GuiStatusPane", 43},
    {L"GuiCustomControl", 50},
    {L"GuiContainerShell", 51},
    {L"GuiBox", 62},
    {L"GuiContainer", 70},
    {L"GuiSimpleContainer", 71},
    {L"GuiScrollContainer", 72},
    {L"GuiUserArea", 74},
    {L"GuiSplitterContainer", 75},
    {L"GuiTableControl", 80},
    {L"GuiTableColumn", 81},
    {L"GuiTableRow", 82},
    {L"GuiTabStrip", 90},
    {L"GuiTab", 91},
    {L"GuiScrollbar", 100},
    {L"GuiToolbar", 101},
    {L"GuiTitlebar", 102},
    {L"GuiStatusbar", 103},
    {L"GuiMenu", 110},
    {L"GuiMenubar", 111},
    {L"GuiCollection", 120},
    {L"GuiSessionInfo", 121},
    {L"GuiShell", 122},
    {L"GuiGOSShell", 123},
    {L"GuiSplitterShell", 124},
    {L"GuiDialogShell", 125},
    {L"GuiDockShell", 126},
    {L"GuiContextMenu", 127},
    {L"GuiComponentCollection", 128},
};

using Attrs = std::map<std::string, std::string>;

// Expat-driven builder. Run feeds the whole text to expat, and the callbacks Start, End and OnText
// grow model_. levels_ records which kinds of tag are open, and stack_ holds the node that new
// children attach to. The first error is kept in message_ and line_ and stops expat; after that
// every later callback does nothing. Run therefore returns either the finished model or null with
// that single error.
class Parser {
public:
    Parser(const std::wstring& file) : file_(file) {}

    // Parses the text with one XML_Parse call marked as the final chunk. A stop requested by Error
    // also makes XML_Parse report failure, so expat's own message is used only when no message was
    // recorded first.
    std::shared_ptr<Model> Run(const std::string& xml, FixtureError* error) {
        XML_Parser p = XML_ParserCreate("UTF-8");
        if (!p) return Fail(error, 0, L"out of memory");
        parser_ = p;
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &Parser::OnStart, &Parser::OnEnd);
        XML_SetCharacterDataHandler(p, &Parser::OnText);
        model_ = std::make_shared<Model>();
        XML_Status st = XML_Parse(p, xml.data(), (int)xml.size(), XML_TRUE);
        if (st != XML_STATUS_OK && message_.empty()) {
            line_ = (int)XML_GetCurrentLineNumber(p);
            message_ = L"XML error: " + Utf8ToWide(XML_ErrorString(XML_GetErrorCode(p)));
        }
        XML_ParserFree(p);
        if (message_.empty() && !sawDocument_) {
            line_ = 1;
            message_ = L"no <sapgui> element";
        }
        // The partly built model is dropped, so a caller never receives half a fixture.
        if (!message_.empty()) {
            model_.reset();
            return Fail(error, line_, message_);
        }
        return model_;
    }

private:
    // The kind of tag that is open. levels_ holds one entry per accepted open tag, and End pops
    // them in reverse order. kNone only stands for an empty stack.
    enum Level { kNone, kDocument, kRoot, kConnection, kSession, kInfo, kWindow };

    // Copies file, line and message into error when the caller passed one. It always returns null,
    // so callers can return its result directly.
    std::shared_ptr<Model> Fail(FixtureError* error, int line, const std::wstring& msg) {
        if (error) {
            error->file = file_;
            error->line = line;
            error->message = msg;
        }
        return nullptr;
    }

    // Keeps only the first message and takes its line from expat's current position.
    // XML_StopParser with XML_FALSE ends parsing for good rather than pausing it.
    void Error(const std::wstring& msg) {
        if (!message_.empty()) return;
        message_ = msg;
        line_ = (int)XML_GetCurrentLineNumber(parser_);
        XML_StopParser(parser_, XML_FALSE);
    }

    // Attribute readers; each takes the attribute out of the map so that the
    // leftovers can be reported as unknown.
    bool Text(Attrs& a, const char* key, std::wstring* out) {
        auto it = a.find(key);
        if (it == a.end()) return false;
        *out = Utf8ToWide(it->second);
        a.erase(it);
        return true;
    }
    // Accepts only a whole base-10 number that fits in long. strtoll skips leading white space, so
    // the isspace check is what rejects " 5". *end rejects "5x", and the empty string and
    // out-of-range values are refused too. On refusal the attribute is still erased, so NoneLeft
    // does not report it a second time, and *out keeps its old value.
    bool Number(Attrs& a, const char* key, long* out) {
        auto it = a.find(key);
        if (it == a.end()) return false;
        const std::string& v = it->second;
        char* end = nullptr;
        errno = 0;
        long long n = std::strtoll(v.c_str(), &end, 10);
        if (v.empty() || *end || errno || n < LONG_MIN || n > LONG_MAX || isspace((unsigned char)v[0])) {
            Error(L"attribute " + Utf8ToWide(key) + L" is not a whole number: \"" + Utf8ToWide(v) + L"\"");
            a.erase(it);
            return false;
        }
        *out = (long)n;
        a.erase(it);
        return true;
    }
    // Maps "true", "1" and "-1" to true, and "false" and "0" to false. The comparison is exact, so
    // "True" or "yes" records an error.
    bool Flag(Attrs& a, const char* key, bool* out) {
        auto it = a.find(key);
        if (it == a.end()) return false;
        const std::string& v = it->second;
        if (v == "true" || v == "1" || v == "-1")
            *out = true;
        else if (v == "false" || v == "0")
            *out = false;
        else {
            Error(L"attribute " + Utf8ToWide(key) + L" is not true or false: \"" + Utf8ToWide(v) + L"\"");
            a.erase(it);
            return false;
        }
        a.erase(it);
        return true;
    }
    // Runs after every reader for the tag has taken its attributes, so anything left was not
    // recognised. Only the first leftover in key order is named, for example a stray "colour" on
    // <element>.
    void NoneLeft(const Attrs& a, const char* element) {
        if (!a.empty())
            Error(L"unknown attribute " + Utf8ToWide(a.begin()->first) + L" on <" + Utf8ToWide(element) + L">");
    }

    // Takes the node's last id part from the id attribute, or from fallback when there is none. It
    // refuses an empty part, a part containing "/", and a part a sibling already uses. Keeping
    // parts unique under one parent is what makes WalkPath's first-match lookup unambiguous.
    bool Segment(Attrs& a, std::shared_ptr<Node>& n, const std::shared_ptr<Node>& parent,
                 const std::wstring& fallback) {
        if (!Text(a, "id", &n->segment)) n->segment = fallback;
        if (n->segment.empty()) {
            Error(L"empty id");
            return false;
        }
        if (n->segment.find(L'/') != std::wstring::npos) {
            Error(L"id \"" + n->segment + L"\" holds a \"/\"; give the last part of the id only");
            return false;
        }
        for (const auto& c : parent->children)
            if (c->segment == n->segment) {
                Error(L"id \"" + n->segment + L"\" is already used under " + parent->Id());
                return false;
            }
        return true;
    }

    // Builds a window or element node under parent. index is the number of children parent already
    // has, so a session's third window without an id becomes "wnd[2]". A window without a type is
    // GuiMainWindow at index 0 and GuiModalWindow after that. The node is attached and pushed on
    // stack_ only when every attribute passed; once an error is set, all later callbacks return
    // early.
    void Element(Attrs& a, const std::string& tag, const std::shared_ptr<Node>& parent, size_t index) {
        auto n = std::make_shared<Node>();
        n->kind = NodeKind::Element;
        n->parent = parent;
        n->line = (int)XML_GetCurrentLineNumber(parser_);
        bool window = tag == "window";
        if (!window && a.find("id") == a.end()) {
            Error(L"<element> needs an id");
            return;
        }
        if (!Segment(a, n, parent, L"wnd[" + std::to_wstring(index) + L"]")) return;
        if (!Text(a, "type", &n->type)) {
            if (!window) {
                Error(L"<element> needs a type");
                return;
            }
            n->type = index == 0 ? L"GuiMainWindow" : L"GuiModalWindow";
        }
        // Without typeAsNumber, the number comes from the type table, so a type outside it, such
        // as type="GuiFoo", must give the number itself. The message_ check keeps an earlier parse
        // error of typeAsNumber as the reported one.
        if (!Number(a, "typeAsNumber", &n->typeAsNumber)) {
            n->typeAsNumber = TypeNumberOf(n->type);
            if (n->typeAsNumber < 0 && message_.empty()) {
                Error(L"unknown type \"" + n->type + L"\"; give typeAsNumber for it");
                return;
            }
        }
        Text(a, "subType", &n->subType);
        Text(a, "text", &n->text);
        // The name defaults to the id part, so <element id="usr"> is named "usr".
        if (!Text(a, "name", &n->name)) n->name = n->segment;
        Text(a, "tooltip", &n->tooltip);
        Text(a, "defaultTooltip", &n->defaultTooltip);
        Text(a, "iconName", &n->iconName);
        Text(a, "key", &n->key);
        Number(a, "left", &n->left);
        Number(a, "top", &n->top);
        Number(a, "width", &n->width);
        Number(a, "height", &n->height);
        Number(a, "handle", &n->handle);
        // Screen position is the parent's screen position plus the element's own offset, unless
        // given outright. Windows sit under a session, which is not an element, so they start from
        // 0. Example: a window at screenTop 0 holding usr at top 40, which holds a box at top 10,
        // gives the box screenTop 50.
        long parentLeft = 0, parentTop = 0;
        if (parent->kind == NodeKind::Element) {
            parentLeft = parent->screenLeft;
            parentTop = parent->screenTop;
        }
        if (!Number(a, "screenLeft", &n->screenLeft)) n->screenLeft = parentLeft + n->left;
        if (!Number(a, "screenTop", &n->screenTop)) n->screenTop = parentTop + n->top;
        Flag(a, "changeable", &n->changeable);
        // Records whether containerType was given, so End knows whether to work it out. This
        // vector stays parallel to the kWindow entries of levels_.
        explicitContainer_.push_back(Flag(a, "containerType", &n->containerType));
        NoneLeft(a, tag.c_str());
        // Any reader error leaves the node out of the tree.
        if (!message_.empty()) return;
        parent->children.push_back(n);
        stack_.push_back(n);
    }

    // Expat calls plain functions with the user data set in Run, which is this Parser, so these
    // forward to the member functions.
    static void XMLCALL OnStart(void* self, const XML_Char* tag, const XML_Char** atts) {
        static_cast<Parser*>(self)->Start(tag, atts);
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* tag) { static_cast<Parser*>(self)->End(tag); }
    // Only white space is accepted between tags: "<element ...>abc</element>" stops parsing at the
    // first letter. Expat may hand text over in several pieces, and each piece is checked on its
    // own.
    static void XMLCALL OnText(void* self, const XML_Char* s, int len) {
        auto* p = static_cast<Parser*>(self);
        for (int i = 0; i < len; ++i)
            if (!isspace((unsigned char)s[i])) {
                p->Error(L"text is not allowed here; use attributes");
                return;
            }
    }

    // Checks that the tag may appear under the innermost open tag and builds its part of the
    // model. Nesting allowed: sapgui > root > connection > session > info or window, and window or
    // element > element. Any tag inside info is refused, because kInfo matches no branch.
    void Start(const std::string& tag, const XML_Char** atts) {
        if (!message_.empty()) return;
        Attrs a;
        // Attributes arrive as a null-terminated array of alternating names and values.
        for (int i = 0; atts[i]; i += 2) a[atts[i]] = atts[i + 1];
        Level level = levels_.empty() ? kNone : levels_.back();
        auto misplaced = [&] { Error(L"<" + Utf8ToWide(tag) + L"> is not allowed here"); };
        if (level == kNone) {
            if (tag != "sapgui") return misplaced();
            sawDocument_ = true;
            NoneLeft(a, "sapgui");
            levels_.push_back(kDocument);
        } else if (level == kDocument) {
            if (tag != "root") return misplaced();
            // Each root gets its own engine node with the fixed id part "app", so every id inside
            // it starts with "/app".
            RootEntry r;
            // The name attribute is required and must be one of the two values compared here.
            if (!Text(a, "name", &r.name) || (r.name != L"SAPGUI" && r.name != L"SAPGUISERVER"))
                return Error(L"<root> needs name=\"SAPGUI\" or name=\"SAPGUISERVER\"");
            r.engine = std::make_shared<Node>();
            r.engine->kind = NodeKind::Engine;
            r.engine->segment = L"app";
            r.engine->type = L"GuiApplication";
            r.engine->typeAsNumber = TypeNumberOf(L"GuiApplication");
            r.engine->name = L"SAP GUI for Windows";
            r.engine->line = (int)XML_GetCurrentLineNumber(parser_);
            Number(a, "major", &r.engine->majorVersion);
            Number(a, "minor", &r.engine->minorVersion);
            Flag(a, "historyEnabled", &r.engine->historyEnabled);
            NoneLeft(a, "root");
            model_->roots.push_back(r);
            stack_.push_back(r.engine);
            levels_.push_back(kRoot);
        } else if (level == kRoot || level == kConnection) {
            // connection is only allowed directly under root, and session only under connection.
            bool conn = level == kRoot;
            if (tag != (conn ? "connection" : "session")) return misplaced();
            auto parent = stack_.back();
            auto n = std::make_shared<Node>();
            n->kind = conn ? NodeKind::Connection : NodeKind::Session;
            n->parent = parent;
            n->line = (int)XML_GetCurrentLineNumber(parser_);
            // Same index fallback as windows: a second connection without an id becomes "con[1]".
            size_t index = parent->children.size();
            if (!Segment(a, n, parent, (conn ? L"con[" : L"ses[") + std::to_wstring(index) + L"]")) return;
            n->type = conn ? L"GuiConnection" : L"GuiSession";
            n->typeAsNumber = TypeNumberOf(n->type);
            n->name = n->segment;
            if (conn) {
                Text(a, "description", &n->description);
                Flag(a, "disabledByServer", &n->disabledByServer);
            } else {
                Flag(a, "busy", &n->busy);
                Flag(a, "infoFails", &n->infoFails);
            }
            NoneLeft(a, tag.c_str());
            if (!message_.empty()) return;
            parent->children.push_back(n);
            stack_.push_back(n);
            levels_.push_back(conn ? kConnection : kSession);
        } else if (level == kSession && tag == "info") {
            // info writes into the session node on top of stack_. It pushes kInfo but no node, so
            // End must not pop stack_ for it.
            SessionInfo& i = stack_.back()->info;
            Text(a, "systemName", &i.systemName);
            Text(a, "client", &i.client);
            Text(a, "user", &i.user);
            Text(a, "language", &i.language);
            Text(a, "program", &i.program);
            Text(a, "transaction", &i.transaction);
            Text(a, "applicationServer", &i.applicationServer);
            Text(a, "messageServer", &i.messageServer);
            Text(a, "group", &i.group);
            Number(a, "sessionNumber", &i.sessionNumber);
            Number(a, "screenNumber", &i.screenNumber);
            Number(a, "systemNumber", &i.systemNumber);
            Flag(a, "lowSpeed", &i.lowSpeed);
            NoneLeft(a, "info");
            levels_.push_back(kInfo);
        } else if (level == kSession && tag == "window") {
            auto parent = stack_.back();
            Element(a, tag, parent, parent->children.size());
            levels_.push_back(kWindow);
        } else if (level == kWindow && tag == "element") {
            auto parent = stack_.back();
            Element(a, tag, parent, parent->children.size());
            levels_.push_back(kWindow);
        } else {
            misplaced();
        }
    }

    // Pops the level opened by the matching Start. For a window or element without an explicit
    // containerType, the flag becomes true exactly when the node ended up with children. stack_ is
    // popped only for levels that pushed a node, which excludes kDocument and kInfo.
    void End(const std::string&) {
        if (!message_.empty() || levels_.empty()) return;
        Level level = levels_.back();
        levels_.pop_back();
        if (level == kWindow) {
            auto n = stack_.back();
            if (!explicitContainer_.back()) n->containerType = !n->children.empty();
            explicitContainer_.pop_back();
        }
        if (level == kRoot || level == kConnection || level == kSession || level == kWindow) stack_.pop_back();
    }

    std::wstring file_;
    XML_Parser parser_ = nullptr;
    std::shared_ptr<Model> model_;
    std::vector<Level> levels_;
    std::vector<std::shared_ptr<Node>> stack_;
    std::vector<bool> explicitContainer_;
    bool sawDocument_ = false;
    std::wstring message_;
    int line_ = 0;
};

} // namespace

// Linear search of the type table. -1 means the name is not in it, which Element treats as an
// unknown type.
long TypeNumberOf(const std::wstring& typeName) {
    for (const auto& t : kTypes)
        if (typeName == t.name) return t.number;
    return -1;
}

// name appears only in error reports.
std::shared_ptr<Model> LoadFixtureText(const std::string& xml, const std::wstring& name, FixtureError* error) {
    Parser p(name);
    return p.Run(xml, error);
}

std::shared_ptr<Model> LoadFixtureFile(const std::wstring& path, FixtureError* error) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) {
        if (error) {
            error->file = path;
            error->line = 0;
            error->message = L"cannot open the file";
        }
        return nullptr;
    }
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool bad = ferror(f) != 0;
    fclose(f);
    if (bad) {
        if (error) {
            error->file = path;
            error->line = 0;
            error->message = L"cannot read the file";
        }
        return nullptr;
    }
    return LoadFixtureText(data, path, error);
}

// Builds fixture text of a chosen size. Connections, sessions and windows get no id, so they
// become con[c], ses[s] and wnd[w]. Each window holds a titl bar and a usr area; the usr area is
// filled with GuiBox groups of one box plus up to nine fields until the window has
// elementsPerWindow elements.
std::string GenerateLargeFixture(int connections, int sessionsPerConnection, int windowsPerSession,
                                 int elementsPerWindow) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sapgui>\n<root name=\"SAPGUI\" major=\"7700\" minor=\"1\">\n";
    // Window handles count up from 0x10000 across the whole document, so no two windows share one.
    int handle = 0x10000;
    for (int c = 0; c < connections; ++c) {
        x += " <connection description=\"Volume system " + std::to_string(c) + "\">\n";
        for (int s = 0; s < sessionsPerConnection; ++s) {
            x += "  <session>\n   <info systemName=\"VOL\" client=\"100\" user=\"LOADTEST\" language=\"EN\""
                 " program=\"SAPMVOL\" transaction=\"VOL1\" sessionNumber=\"" +
                 std::to_string(s + 1) + "\" screenNumber=\"100\" systemNumber=\"0\"/>\n";
            for (int w = 0; w < windowsPerSession; ++w) {
                x += "   <window text=\"Volume screen " + std::to_string(w) +
                     "\" left=\"0\" top=\"0\" width=\"1024\" height=\"768\" handle=\"" + std::to_string(handle++) +
                     "\">\n";
                x += "    <element id=\"titl\" type=\"GuiTitlebar\" text=\"Volume\" width=\"1024\" height=\"20\"/>\n";
                x += "    <element id=\"usr\" type=\"GuiUserArea\" top=\"40\" width=\"1024\" height=\"700\">\n";
                // made starts at 2 to count titl and usr. Example with elementsPerWindow 25: box 0
                // brings made to 12, box 1 to 22, and box 2 adds the box and two fields to reach
                // 25. With a value of 2 or less, no boxes are made.
                int made = 2, box = 0;
                while (made < elementsPerWindow) {
                    x += "     <element id=\"boxB" + std::to_string(box) + "\" type=\"GuiBox\" top=\"" +
                         std::to_string(box * 10) + "\" width=\"1000\" height=\"10\">\n";
                    ++made;
                    for (int f = 0; f < 9 && made < elementsPerWindow; ++f, ++made) {
                        std::string id = std::to_string(box) + "_" + std::to_string(f);
                        // Fields 0, 3 and 6 of each box are labels; the rest are changeable text
                        // fields. Fields are placed 100 apart, starting at left 0.
                        if (f % 3 == 0)
                            x += "      <element id=\"lblL" + id + "\" type=\"GuiLabel\" text=\"Label " + id +
                                 "\" left=\"" + std::to_string(f * 100) + "\" width=\"90\" height=\"10\"/>\n";
                        else
                            x += "      <element id=\"txtF" + id + "\" type=\"GuiTextField\" text=\"Value " + id +
                                 "\" changeable=\"true\" left=\"" + std::to_string(f * 100) +
                                 "\" width=\"90\" height=\"10\"/>\n";
                    }
                    x += "     </element>\n";
                    ++box;
                }
                x += "    </element>\n   </window>\n";
            }
            x += "  </session>\n";
        }
        x += " </connection>\n";
    }
    x += "</root>\n</sapgui>\n";
    return x;
}

} // namespace sapgui_standin
