// The scripting API list: SAP GUI's type library description cut into entries.
#pragma once

#include "app/Globals.h"
#include "scripts/LanguageTable.h"

#include <optional>
#include <string>
#include <vector>

// One entry per member line and per ProgID, and one for each group without members.
std::vector<ApiEntry> SplitTypeLibraryText(const std::wstring& text);

// Start-up: describes "sapfewse.ocx" of the SAP GUI folder into ApiList when it is there.
void BuildApiList();
// The same in two halves, so that the window is built while the library is
// described: the start sets SapGuiTypeLibraryPath and starts the description;
// the finish waits for it and fills ApiList (nothing when none was started).
void StartApiList();
void FinishApiList();

// ---- The page's content, without windows ------------------------------------------
// Ascending, without regard to case; entries of equal keys keep their order.
void SortApiListBySortKey(std::vector<ApiEntry>& list);
void SortApiListByMemberClassKey(std::vector<ApiEntry>& list);

// One item of the class or the member tree, in display order.
struct ApiTreeItem {
    int level; // 0 or 1
    std::wstring text;
    int image; // -1: none
    bool operator==(const ApiTreeItem& o) const { return level == o.level && text == o.text && image == o.image; }
};
// Tree 202 from a list sorted by SortKey: a group item at each change of group, then its entries.
std::vector<ApiTreeItem> ApiClassTreeItems(const std::vector<ApiEntry>& list);
// Tree 204 from a list sorted by MemberClassKey: a member item at each change of member
// name, then its classes; entries without a key are left out.
std::vector<ApiTreeItem> ApiMemberTreeItems(const std::vector<ApiEntry>& list);

// The export: a header line, then one row per entry in list order, each ended by ";" and CR LF.
std::wstring ApiCsvText(const std::vector<ApiEntry>& list);

// What a double click on the class tree puts before the copied line: the comment
// sign of AutoIt, VBScript or either PowerShell, without its blank; "" for any
// other language or none (then nothing is copied).
std::wstring ApiCommentPrefix(std::optional<ScriptLanguage> language);
