// Items of trees and combo boxes.
#include "gui/GuiInternal.h"

namespace gui {
using namespace detail;

namespace detail {

// Numbers the items of combo boxes and tree views. Each call finds a control by number and kind,
// then acts through combo box messages or through a Tree record. A Tree record maps the zero-based
// indexes it handed out to item handles and keeps each item's sublevel. It also keeps the last
// item added at each level, which becomes the parent of the next deeper item, and an image list
// filled on demand. Trees only append, so an index equals the order added. Panels answer only
// CountItems.
std::map<int, Tree> trees;

// operator[] creates an empty record for an unknown number, so such a lookup yields null.
HTREEITEM treeItem(int number, int index) {
    Guard g(lock);
    auto& t = trees[number];
    return index >= 0 && index < static_cast<int>(t.items.size()) ? t.items[index] : nullptr;
}

} // namespace detail

// Returns the new item's index, or -1. For a combo box, a negative position appends and any other
// position inserts there; a negative (error) reply becomes -1.
int AddItem(int number, int position, const std::wstring& text, int image, int sublevel) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return -1;
    if (kind == Kind::Combo) {
        auto r = position < 0 ? SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()))
                              : SendMessageW(h, CB_INSERTSTRING, static_cast<WPARAM>(position),
                                             reinterpret_cast<LPARAM>(text.c_str()));
        return r < 0 ? -1 : static_cast<int>(r);
    }
    if (kind != Kind::Tree) return -1;
    // Trees only append: indexes then equal display order.
    TVINSERTSTRUCTW ins{};
    {
        Guard g(lock);
        Tree& t = trees[number];
        if (sublevel < 0) sublevel = 0;
        // Clamps sublevel to 0..lastAtLevel.size(), so an item is at most one level deeper than
        // the deepest remembered parent. After items at levels 0 and 1, a request for level 5
        // gives level 2 under the level-1 item. The first item of a tree always goes to the root.
        if (sublevel > static_cast<int>(t.lastAtLevel.size())) sublevel = static_cast<int>(t.lastAtLevel.size());
        ins.hParent = sublevel > 0 ? t.lastAtLevel[sublevel - 1] : TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<wchar_t*>(text.c_str());
        if (image >= 0 && ImageExists(image)) {
            // The image list is created and attached on the first item that has an image. Each
            // image number's icon is added once.
            if (!t.images) {
                t.images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
                TreeView_SetImageList(h, t.images, TVSIL_NORMAL);
            }
            auto it = t.imageIndex.find(image);
            int idx = it != t.imageIndex.end() ? it->second
                                               : (t.imageIndex[image] = ImageList_AddIcon(t.images, ImageIcon(image)));
            ins.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            ins.item.iImage = ins.item.iSelectedImage = idx;
        } else {
            // Without this an item of a tree with images would show the first one.
            ins.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            ins.item.iImage = ins.item.iSelectedImage = I_IMAGENONE;
        }
    }
    // Sent outside the lock. The text pointer is needed only for this call.
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!item) return -1;
    Guard g(lock);
    Tree& t = trees[number];
    int index = static_cast<int>(t.items.size());
    t.items.push_back(item);
    t.levels.push_back(sublevel);
    t.index[item] = index;
    // Dropping the deeper entries means the next item can nest at most one level below this one;
    // older, deeper branches can no longer take children.
    t.lastAtLevel.resize(sublevel + 1);
    t.lastAtLevel[sublevel] = item;
    return index;
}

// Only the item bookkeeping is cleared. The image list and imageIndex stay, so icons are reused
// after clearing.
void ClearItems(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return;
    if (kind == Kind::Combo) {
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
    } else if (kind == Kind::Tree) {
        {
            // Forget the items first, so a selection change while deleting finds none.
            Guard g(lock);
            Tree& t = trees[number];
            t.items.clear();
            t.levels.clear();
            t.index.clear();
            t.lastAtLevel.clear();
        }
        // Deleting TVI_ROOT removes every item.
        SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    }
}

int CountItems(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return 0;
    if (kind == Kind::Combo) return static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
    if (kind == Kind::Tree) {
        Guard g(lock);
        return static_cast<int>(trees[number].items.size());
    }
    // A panel's count is its number of tabs.
    if (kind == Kind::Panel) return TabCtrl_GetItemCount(h);
    return 0;
}

std::wstring GetItemText(int number, int index) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return {};
    if (kind == Kind::Combo) {
        auto len = SendMessageW(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        // A negative length means the index is out of range.
        if (len < 0) return {};
        std::wstring s(static_cast<size_t>(len) + 1, L'\0');
        SendMessageW(h, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(len));
        return s;
    }
    if (kind == Kind::Tree) {
        HTREEITEM item = treeItem(number, index);
        if (!item) return {};
        // The tree's text is read into a fixed buffer of 4096 characters, then trimmed at the
        // first null.
        std::wstring buf(4096, L'\0');
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buf.data();
        tv.cchTextMax = static_cast<int>(buf.size());
        SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        buf.resize(wcslen(buf.c_str()));
        return buf;
    }
    return {};
}

// Stores a pointer-sized value with the item. A tree index without an item is ignored.
void SetItemData(int number, int index, intptr_t data) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return;
    if (kind == Kind::Combo) {
        SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
    } else if (kind == Kind::Tree) {
        TVITEMW tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = treeItem(number, index);
        tv.lParam = static_cast<LPARAM>(data);
        if (tv.hItem) SendMessageW(h, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    }
}

intptr_t GetItemData(int number, int index) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return 0;
    if (kind == Kind::Combo) {
        auto r = SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
        // Every failure gives 0, so a stored 0 cannot be told from a failure.
        return r == CB_ERR ? 0 : static_cast<intptr_t>(r);
    }
    if (kind == Kind::Tree) {
        TVITEMW tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = treeItem(number, index);
        if (!tv.hItem) return 0;
        SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return static_cast<intptr_t>(tv.lParam);
    }
    return 0;
}

// Acts only on trees; other kinds and bad indexes do nothing.
void SetItemExpanded(int number, int index, bool expanded) {
    Kind kind = Kind::Text;
    HWND h = handleOf(number, &kind);
    HTREEITEM item = h && kind == Kind::Tree ? treeItem(number, index) : nullptr;
    if (h && item) SendMessageW(h, TVM_EXPAND, expanded ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
}

// Reads the item's image-list position and searches imageIndex for the image number that owns it.
// An item without an image holds I_IMAGENONE, which matches no entry, so the result is -1.
int ItemImage(int number, int index) {
    Kind kind = Kind::Text;
    HWND h = handleOf(number, &kind);
    TVITEMW tv{};
    tv.mask = TVIF_IMAGE;
    tv.hItem = h && kind == Kind::Tree ? treeItem(number, index) : nullptr;
    if (!h || !tv.hItem || !SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return -1;
    Guard g(lock);
    for (auto& [image, position] : trees[number].imageIndex)
        if (position == tv.iImage) return image;
    return -1;
}

// Uses find rather than operator[], so no record is created. Returns -1 for an unknown control, a
// combo box, or a bad index.
int ItemSublevel(int number, int index) {
    Guard g(lock);
    auto it = trees.find(number);
    if (it == trees.end() || index < 0 || index >= static_cast<int>(it->second.levels.size())) return -1;
    return it->second.levels[index];
}

} // namespace gui
