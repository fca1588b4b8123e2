#include "app/ComparatorPages.h"

#include "app/ObjectPopup.h"
#include "app/PageLayout.h"
#include "sapgui/Inspect.h"

#include <string>

namespace {

enum : int {
    kPanel = 153,
    kCompareProgress = 60,
    kCompareButton = 189,
    kScreenA = 190,
    kIdsFileButton = 191,
    kScreenB = 192,
    kCompareResult = 193,
    kDumpButton = 206,
    kDumpIdLabel = 207,
    kInnerObjectLabel = 208,
    kDumpId = 209,
    kInnerObject = 210,
    kDumpResult = 211,
    kOpCodesLabel = 212,
    kDumpSessionLabel = 213,
    kDumpSessions = 214,
    kPasteIdButton = 215,
};

// The result fields take any amount of text.
void Unlimited(int control) {
    if (HWND h = gui::ControlHandle(control)) SendMessageW(h, EM_SETLIMITTEXT, 0, 0);
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(gui::WindowHandle(0))) return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

} // namespace

void BuildComparatorPage() {
    const int GW = gui::ControlWidth(kPanel);
    const int GH = gui::ControlHeight(kPanel);
    gui::AddPanelPage(kPanel, L"Comparator");
    gui::SetDefaultFont(4);
    gui::ImageButtonControl(kCompareButton, 5, 5, 53, 53, 43);
    gui::SetToolTip(kCompareButton, L"Compare screen elements");
    gui::ComboBoxControl(kScreenA, 63, 5, GW - 99, 24, gui::ComboEditable);
    gui::ButtonControl(kIdsFileButton, GW - 36, 4, 26, 26, L"...");
    gui::ComboBoxControl(kScreenB, 63, 34, GW - 75, 24, gui::ComboList);
    gui::SetDefaultFont(5);
    gui::CheckBoxControl(194, 5, 67, 90, 12, L"MenuBar");
    gui::CheckBoxControl(195, 100, 67, 60, 12, L"Title");
    gui::CheckBoxControl(196, 165, 67, 60, 12, L"User");
    gui::SetState(196, 1);
    gui::CheckBoxControl(197, 225, 67, 90, 12, L"ToolBars");
    gui::CheckBoxControl(198, 320, 67, 95, 12, L"StatusBar");
    gui::CheckBoxControl(199, 420, 67, 110, 12, L"Both directions");
    gui::ProgressBarControl(kCompareProgress, 5, 85, GW - 17, 10, 0, 250, true);
    gui::SetDefaultFont(4);
    gui::EditorControl(kCompareResult, 5, 100, GW - 17, GH - 135);
    Unlimited(kCompareResult);
    gui::CloseControlList();
}

void BuildDumpStatePage() {
    const int GW = gui::ControlWidth(kPanel);
    const int GH = gui::ControlHeight(kPanel);
    gui::AddPanelPage(kPanel, L"DumpState");
    gui::SetDefaultFont(4);
    gui::ButtonControl(kDumpButton, 5, 5, 64, 86, L"Dump");
    gui::TextControl(kDumpSessionLabel, 77, 8, 85, 24, L"Session:");
    gui::ComboBoxControl(kDumpSessions, 172, 5, GW - 184, 24, gui::ComboList);
    gui::TextControl(kDumpIdLabel, 77, 39, 85, 24, L"ID:");
    gui::StringControl(kDumpId, 172, 36, GW - 209, 24, L"");
    gui::ImageButtonControl(kPasteIdButton, GW - 37, 35, 26, 26, 106);
    gui::SetToolTip(kPasteIdButton, L"Paste ID from ClipBoard");
    gui::TextControl(kInnerObjectLabel, 77, 70, 85, 24, L"InnerObject:");
    gui::StringControl(kInnerObject, 172, 67, GW - 184, 24, L"");
    gui::TextControl(kOpCodesLabel, 5, 107, 250, 23, L"OpCodes of the third level collection:");
    gui::SetDefaultFont(8);
    gui::EditorControl(kDumpResult, 5, 130, GW - 17, GH - 165);
    Unlimited(kDumpResult);
    gui::SetDefaultFont(4);
    gui::CloseControlList();
}

void LayoutComparatorPage(int GW, int GH) {
    using gui::Ignore;
    PlaceControls({
        {kScreenA, Ignore, Ignore, GW - 99, Ignore},
        {kIdsFileButton, GW - 36, Ignore, Ignore, Ignore},
        {kScreenB, Ignore, Ignore, GW - 75, Ignore},
        {kCompareProgress, Ignore, Ignore, GW - 17, Ignore},
        {kCompareResult, Ignore, Ignore, GW - 17, GH - 135},
    });
}

void LayoutDumpStatePage(int GW, int GH) {
    using gui::Ignore;
    PlaceControls({
        {kDumpSessions, Ignore, Ignore, GW - 184, Ignore},
        {kDumpId, Ignore, Ignore, GW - 209, Ignore},
        {kPasteIdButton, GW - 37, Ignore, Ignore, Ignore},
        {kInnerObject, Ignore, Ignore, GW - 184, Ignore},
        {kDumpResult, Ignore, Ignore, GW - 17, GH - 165},
    });
}

void CompareButtonClicked() {
    const std::wstring a = gui::GetText(kScreenA);
    const std::wstring b = gui::GetText(kScreenB);
    if (a.empty() || b.empty()) return;
    if (a == b) {
        MessageBoxW(gui::WindowHandle(0), L"Choose different screens", L"Hint", MB_OK);
        return;
    }
    gui::SetText(kCompareResult, L"");
    CompareScreens();
}

void ChooseIdsFile() {
    const std::wstring path = IdsDialogs.open();
    if (!path.empty()) gui::SetText(kScreenA, path);
}

void DumpButtonClicked() {
    const std::wstring id = gui::GetText(kDumpId);
    if (id.empty()) return;
    gui::SetText(kDumpResult, L"");
    DumpObjectState(id, gui::GetText(kInnerObject));
}

void PasteIdClicked() { gui::SetText(kDumpId, ClipboardText()); }

bool HandleComparatorControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case kCompareButton:
        CompareButtonClicked();
        return true;
    case kIdsFileButton:
        ChooseIdsFile();
        return true;
    default:
        return false;
    }
}

bool HandleDumpStateControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case kDumpButton:
        DumpButtonClicked();
        return true;
    case kPasteIdButton:
        PasteIdClicked();
        return true;
    default:
        return false;
    }
}
