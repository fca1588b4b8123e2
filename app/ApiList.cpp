/*
 * Turns the semicolon-separated description of the type library into a flat list of ApiEntry rows,
 * and derives sorted orders, tree items and CSV text from that list. SplitTypeLibraryText keeps a
 * running group header taken from {…} fields. It turns […] fields into ProgID rows, and in class
 * groups splits Property and Method fields into member and class names. StartApiList describes the
 * library on a background thread, and FinishApiList joins it and replaces ApiList, so each start
 * must be followed by a finish, as BuildApiList does. Both tree builders start a new level-0 item
 * whenever the name differs from the previous entry's, so they expect a list sorted by the
 * matching key.
 */
#include "app/ApiList.h"

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/TypeLibraryChild.h"
#include "common/Text.h"
#include "typelib/TypeLibInfo.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <numeric>
#include <thread>

namespace {

// True only when prefix sits at position 0.
bool startsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

bool isBlank(const std::wstring& s) {
    for (wchar_t c : s)
        if (c != L' ' && c != L'\t') return false;
    return true;
}

bool isEnclosed(const std::wstring& s, wchar_t open, wchar_t close) {
    return s.size() >= 2 && s.front() == open && s.back() == close;
}

// The IUnknown and IDispatch methods that dual interfaces repeat.
bool isDispatchPlumbing(const std::wstring& field) {
    static const wchar_t* const names[] = {
        L"METHOD QUERYINTERFACE(", L"METHOD ADDREF(",        L"METHOD RELEASE(", L"METHOD GETTYPEINFOCOUNT(",
        L"METHOD GETTYPEINFO(",    L"METHOD GETIDSOFNAMES(", L"METHOD INVOKE("};
    std::wstring upper;
    // Only the first 32 characters are upper-cased, which covers every prefix in the table.
    for (size_t i = 0; i < field.size() && i < 32; ++i) upper += static_cast<wchar_t>(std::towupper(field[i]));
    for (const wchar_t* n : names)
        if (startsWith(upper, n)) return true;
    return false;
}

std::wstring upTo(const std::wstring& s, size_t from, wchar_t stop) {
    size_t end = s.find(stop, from);
    // With no stop character, the rest of the string is returned. For example, upTo("Method
    // Foo(x)", 7, '(') gives "Foo".
    return s.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
}

} // namespace

std::vector<ApiEntry> SplitTypeLibraryText(const std::wstring& text) {
    const std::vector<std::wstring> fields = SplitText(text, L';');

    std::vector<ApiEntry> list;
    std::wstring header;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::wstring& f = fields[i];
        // Blank fields and the repeated plumbing methods are dropped in every group.
        if (f.empty() || isBlank(f) || isDispatchPlumbing(f)) continue;
        if (isEnclosed(f, L'[', L']')) {
            // "[abc]" becomes "abc" in the "ProgIDs" group. Its SortKey is prefixed by whatever
            // header is current at that point.
            std::wstring progId = f.substr(1, f.size() - 2);
            list.push_back(ApiEntry{L"ProgIDs", progId, header + progId, L"", L"", L"", L""});
            continue;
        }
        if (isEnclosed(f, L'{', L'}')) {
            header = f.substr(1, f.size() - 2);
            // A group followed by another group has no members. So has the last
            // group of the text: only blank fields follow it.
            bool nextIsHeader = i + 1 < fields.size() && isEnclosed(fields[i + 1], L'{', L'}');
            bool lastGroup = true;
            for (size_t k = i + 1; k < fields.size() && lastGroup; ++k) lastGroup = isBlank(fields[k]);
            if (nextIsHeader || lastGroup) list.push_back(ApiEntry{header, L"", header, L"", L"", L"", L""});
            continue;
        }
        // SortKey is the group header followed by the field text.
        ApiEntry e{header, f, header + f, L"", L"", L"", L""};
        if (startsWith(header, L"Class ")) {
            bool member = true;
            if (startsWith(f, L"Property Get ") || startsWith(f, L"Property Set ")) {
                // "Property Get Value(i)" gives "Value"; the prefix is 13 characters long.
                e.MemberName = upTo(f, 13, L'(');
                e.Kind = L"Property";
            } else if (startsWith(f, L"Property ")) {
                // "Property Count As Long" gives "Count": the name ends at the next blank.
                e.MemberName = upTo(f, 9, L' ');
                e.Kind = L"Property";
            } else if (startsWith(f, L"Method ")) {
                e.MemberName = upTo(f, 7, L'(');
                e.Kind = L"Method";
            } else {
                member = false;
            }
            if (member) {
                // "Class Foo" gives "Foo". MemberClassKey is then, for example, "ValueFoo", which
                // keeps members of the same name together when sorted.
                e.ClassName = header.substr(6);
                e.MemberClassKey = e.MemberName + e.ClassName;
            }
        } else if (startsWith(header, L"Enumeration ")) {
            // Enumeration members get no member name, so they stay out of the member tree.
            e.Kind = L"Const";
        }
        list.push_back(e);
    }
    return list;
}

namespace {

// The description under way: a plain thread that waits for the child, which
// ends by itself (or is ended at its time limit).
std::thread describing;
std::wstring describedText;

} // namespace

void StartApiList() {
    // Does nothing while a description is running or when no path is configured.
    if (describing.joinable() || CurrentSettings.sapfewse.empty()) return;
    SapGuiTypeLibraryPath = SapGuiTypeLibraryPathFrom(CurrentSettings.sapfewse);
    // The derived library path must exist, or no thread starts.
    if (!FileExists(SapGuiTypeLibraryPath)) return;
    describedText.clear();
    // In a child process: a damaged file can crash the platform's loader.
    describing = std::thread([path = SapGuiTypeLibraryPath] { describedText = DescribeTypeLibraryInChild(path); });
}

void FinishApiList() {
    if (!describing.joinable()) return;
    // Blocks until the child has ended on its own or at its time limit.
    describing.join();
    std::wstring text;
    // The swap leaves describedText empty for the next start.
    text.swap(describedText);
    // An empty result keeps the earlier ApiList.
    if (text.empty()) return;
    ApiList = SplitTypeLibraryText(text);
}

void BuildApiList() {
    StartApiList();
    FinishApiList();
}

namespace {

void sortBy(std::vector<ApiEntry>& list, const std::wstring ApiEntry::*key) {
    // Upper-cased once per entry: the lists hold tens of thousands of entries.
    std::vector<std::wstring> upper(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // The keys are compared upper-cased, so "alpha" sorts before "Beta".
        upper[i] = list[i].*key;
        if (!upper[i].empty()) CharUpperBuffW(upper[i].data(), static_cast<DWORD>(upper[i].size()));
    }
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // stable_sort keeps the list's own order among entries with equal keys.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return upper[a] < upper[b]; });
    std::vector<ApiEntry> sorted;
    sorted.reserve(list.size());
    // The entries are moved into the new order, and the swap replaces the old list.
    for (size_t i : order) sorted.push_back(std::move(list[i]));
    list.swap(sorted);
}

enum : int { ImageConstant = 44, ImageEnumeration = 45, ImageMethod = 47, ImageProperty = 48, ImageClass = 49 };

} // namespace

void SortApiListBySortKey(std::vector<ApiEntry>& list) { sortBy(list, &ApiEntry::SortKey); }
void SortApiListByMemberClassKey(std::vector<ApiEntry>& list) { sortBy(list, &ApiEntry::MemberClassKey); }

std::vector<ApiTreeItem> ApiClassTreeItems(const std::vector<ApiEntry>& list) {
    std::vector<ApiTreeItem> items;
    items.reserve(list.size() + list.size() / 8);
    const std::wstring* previous = nullptr;
    for (const ApiEntry& e : list) {
        // The first entry opens a group only when its group is non-empty; after that, each change
        // of group opens a new one.
        if (!previous ? !e.Group.empty() : e.Group != *previous) {
            int image = startsWith(e.Group, L"Enumeration ") ? ImageEnumeration
                        : startsWith(e.Group, L"Class ")     ? ImageClass
                                                             : -1;
            items.push_back({0, e.Group, image});
        }
        // Group-only rows have an empty Entry and produce just their group item.
        if (!e.Entry.empty()) {
            int image = startsWith(e.Entry, L"Const ")      ? ImageConstant
                        : startsWith(e.Entry, L"Method ")   ? ImageMethod
                        : startsWith(e.Entry, L"Property ") ? ImageProperty
                                                            : -1;
            items.push_back({1, e.Entry, image});
        }
        previous = &e.Group;
    }
    return items;
}

std::vector<ApiTreeItem> ApiMemberTreeItems(const std::vector<ApiEntry>& list) {
    std::vector<ApiTreeItem> items;
    std::wstring previous;
    for (const ApiEntry& e : list) {
        // Only class members carry a MemberClassKey; every other row is skipped.
        if (e.MemberClassKey.empty()) continue;
        // Adjacent rows with the same member name share one parent. For example, "Value" in
        // classes A and B gives "Value" with children A and B.
        if (e.MemberName != previous) {
            int image = e.Kind == L"Property" ? ImageProperty : e.Kind == L"Method" ? ImageMethod : -1;
            items.push_back({0, e.MemberName, image});
        }
        items.push_back({1, e.ClassName, ImageClass});
        previous = e.MemberName;
    }
    return items;
}

std::wstring ApiCsvText(const std::vector<ApiEntry>& list) {
    // A header row, then one row per entry, each ending in ";\r\n".
    std::wstring text = L"Class Name;Method Name;Type;Interface\r\n";
    for (const ApiEntry& e : list) text += e.Group + L";" + e.MemberName + L";" + e.Kind + L";" + e.Entry + L";\r\n";
    return text;
}

std::wstring ApiCommentPrefix(std::optional<ScriptLanguage> language) {
    // No language, or a language without API line comments, gives an empty prefix.
    if (!language || !LanguageOf(*language).apiLineComment) return {};
    std::wstring prefix = LanguageOf(*language).commentPrefix;
    while (!prefix.empty() && prefix.back() == L' ') prefix.pop_back();
    return prefix;
}
