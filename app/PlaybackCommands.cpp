/*
 * Connects the Recorder page's run buttons and editor commands to the script workers. PagePlayback
 * and PageRecorderShell adapt the page's controls to the interfaces the playback and recording
 * workers call. MakePlaybackPage hands a PagePlayback to StartRunScriptThread, and recordBody
 * builds a PageRecorderShell inside a ScriptWorker. Every start is refused while a worker is
 * alive, or when no session is chosen and running without one is not allowed;
 * AutoSelectSingleSession first fills the chooser when it lists just one session. HandleRunControl
 * and HandleRunCommand route events to these starters, to Stop, and to the XML copy and the
 * PowerShell template inserts.
 */
#include "app/PlaybackCommands.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/RecorderPage.h"
#include "app/Settings.h"
#include "app/ObjectPopup.h"
#include "app/StandardCodeReader.h"
#include "sapgui/ScriptingObject.h"
#include "scripts/Recording.h"
#include "scripts/ScriptWorkers.h"
#include "common/Text.h"

#include <objbase.h>

#include <Scintilla.h>

namespace {

// Returns 0 without sending anything when the editor control does not exist, so callers need no
// test of their own.
LRESULT editor(UINT message, WPARAM wp = 0, LPARAM lp = 0) {
    HWND h = gui::ControlHandle(IDC_RECORDER_EDITOR);
    return h ? SendMessageW(h, message, wp, lp) : 0;
}

// Only state 1 counts as on; any other state reads as off.
bool checked(int control) { return gui::GetState(control) == 1; }

// SAP GUI is asked from the worker's own thread, which has no apartment of its own.
class ComApartment {
public:
    // ok_ records whether CoInitializeEx succeeded, so the destructor calls CoUninitialize only to
    // balance a call that worked.
    ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool ok_;
};

// Each override reads or writes the page's controls at the moment it is called; nothing is cached
// when the worker starts.
class PagePlayback final : public PlaybackPage {
public:
    std::string EditorText() override {
        const auto length = editor(SCI_GETLENGTH);
        // One extra byte because SCI_GETTEXT writes a terminating NUL. For a length of 10 the
        // buffer holds 11, and the resize trims it back to the 10 text bytes.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        editor(SCI_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(static_cast<size_t>(length));
        return text;
    }
    std::optional<ScriptLanguage> Language() override { return ActiveScriptLanguage(); }
    bool AddStandardCode() override { return checked(IDC_ADD_STANDARD_CODE_CHECK); }
    std::string WithStandardCode(const std::string& text) override {
        // The apartment stays open for the whole body and closes on return, around the header and
        // footer built on the worker's thread.
        ComApartment apartment;
        const std::optional<ScriptLanguage> language = ActiveScriptLanguage();
        return ToUtf8(BuildScriptHeaderFor(language)) + text + ToUtf8(BuildScriptFooterFor(language));
    }
    bool AntimalwareScan() override { return checked(IDC_AMSI_SCAN_BUTTON); }
    bool MinimisedHost() override { return checked(IDC_POWERSHELL_MINIMIZED_CHECK); }
    bool HostStaysOpen() override { return checked(IDC_POWERSHELL_NO_EXIT_CHECK); }
    bool UseCScript() override { return checked(IDC_USE_CSCRIPT_CHECK); }
    std::wstring TempFolderField() override { return gui::GetText(IDC_TEMP_PATH_FIELD); }
    void SetTempFolderField(const std::wstring& text) override { gui::SetText(IDC_TEMP_PATH_FIELD, text); }
    void BlockControls() override { blockForPlayback(); }
    // Undoes blockForPlayback and also resets the playback toggle to 0, since the button path left
    // it pressed.
    void RestoreControls() override {
        gui::DisableControl(IDC_PLAYBACK_BUTTON, false);
        gui::SetState(IDC_PLAYBACK_BUTTON, 0);
        gui::DisableControl(IDC_RECORD_BUTTON, false);
        gui::DisableControl(IDC_SESSION_COMBO, false);
        editor(SCI_SETREADONLY, 0);
    }
    void ShowScanStatus(const std::wstring& text) override { gui::StatusBarText(IDC_STATUSBAR, 4, text); }

    // Static so that StartPlaybackByKey can block the controls before any PagePlayback exists.
    static void blockForPlayback() {
        gui::DisableControl(IDC_PLAYBACK_BUTTON, true);
        gui::DisableControl(IDC_RECORD_BUTTON, true);
        gui::DisableControl(IDC_SESSION_COMBO, true);
        editor(SCI_SETREADONLY, 1);
    }
};

// The page as the recording worker sees it. RecordingEnded also wakes the
// worker that holds the recording, so it can leave.
class PageRecorderShell final : public RecorderShell {
public:
    // Manual reset, initially unsignalled: once RecordingEnded sets it, it stays set, so the wait
    // in recordBody sees it however late it starts waiting. ended_ stays null if creation fails.
    PageRecorderShell() : ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PageRecorderShell() override {
        if (ended_) CloseHandle(ended_);
    }
    PageRecorderShell(const PageRecorderShell&) = delete;
    PageRecorderShell& operator=(const PageRecorderShell&) = delete;

    HANDLE Ended() const { return ended_; }

    std::wstring SessionText() override { return gui::GetText(IDC_SESSION_COMBO); }
    std::optional<ScriptLanguage> Language() override { return ActiveScriptLanguage(); }
    bool AdditionalInformation() override { return checked(IDC_ADDITIONAL_INFO_BUTTON); }
    // Both lookups open their own apartment and a fresh SapGuiIndexLookup for each call.
    std::wstring ConnectionIndex(const std::wstring& connectionPath, bool nwbc) override {
        ComApartment apartment;
        return SapGuiIndexLookup().ConnectionIndex(connectionPath, nwbc);
    }
    std::wstring SessionIndex(const std::wstring& sessionPath, bool nwbc) override {
        ComApartment apartment;
        return SapGuiIndexLookup().SessionIndex(sessionPath, nwbc);
    }
    HWND MainWindow() override { return gui::WindowHandle(WIN_MAIN); }
    std::wstring ProgramFolder() override { return ::ProgramFolder(); }
    void HoldRecorderProgram(HANDLE process) override { RecorderProgram.Adopt(process); }
    // The page is told first, then the waiting worker is woken. The event is set only when it was
    // created.
    void RecordingEnded() override {
        ReportRecordingEnded();
        if (ended_) SetEvent(ended_);
    }

private:
    HANDLE ended_;
};

// The recording worker runs inside a script worker, so Stop and the test for
// a live worker treat it like playback.
void recordBody(ScriptWorker& self) {
    PageRecorderShell shell;
    RecordingWorker recording;
    // When the event could not be made or Start fails, RecordingEnded still runs, so the page is
    // told the recording has ended.
    if (!shell.Ended() || !recording.Start(shell)) {
        shell.RecordingEnded();
        return;
    }
    // A true result from WaitFor joins the recording, which has ended by itself; false stops it.
    if (self.WaitFor(shell.Ended()))
        recording.Join();
    else
        recording.Stop();
}

bool sessionMissing(const std::wstring& session, bool withoutSessionAllowed) {
    // An empty session with running without a session allowed gives false, so playback goes ahead.
    return session.empty() && !withoutSessionAllowed;
}

bool recorderPageShown() {
    // The title test keeps F5 and the templates from acting when page 1 of the panel holds some
    // other page.
    return gui::ControlExists(IDC_RECORDER_EDITOR) && gui::GetState(IDC_PANEL) == 1 &&
           gui::PanelPageTitle(IDC_PANEL, 1) == L"Recorder";
}

void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not matched again. For example, "a&&b" with "&" to "&amp;" gives "a&amp;&amp;b".
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

void SessionHintBox() {
    MessageBoxW(gui::WindowHandle(WIN_MAIN), L"Select an SAP session first", L"Hint", MB_OK | MB_ICONINFORMATION);
}
void (*ShowSessionHint)() = SessionHintBox;

std::shared_ptr<PlaybackPage> MakePlaybackPage() { return std::make_shared<PagePlayback>(); }

std::wstring AutoSelectSingleSession() {
    std::wstring text = TrimBlanks(gui::GetText(IDC_SESSION_COMBO));
    // A count of 2 is taken as one session listed, and state 1 selects it.
    if (text.empty() && gui::CountItems(IDC_SESSION_COMBO) == 2) {
        gui::SetState(IDC_SESSION_COMBO, 1);
        text = TrimBlanks(gui::GetText(IDC_SESSION_COMBO));
    }
    return text;
}

// The click has already pressed the toggle, so each refusal sets it back to 0.
void StartPlaybackByButton() {
    if (ScriptWorkerAlive()) {
        gui::SetState(IDC_PLAYBACK_BUTTON, 0);
        return;
    }
    if (sessionMissing(AutoSelectSingleSession(), checked(IDC_RUN_WITHOUT_SESSION_CHECK))) {
        gui::SetState(IDC_PLAYBACK_BUTTON, 0);
        ShowSessionHint();
        return;
    }
    StartRunScriptThread(MakePlaybackPage(), CurrentScriptSettings());
}

void StartPlaybackByKey() {
    // F5 is ignored unless the Recorder page shows, and it is ignored silently while a worker
    // runs. This path blocks the controls itself before the start.
    if (!recorderPageShown() || ScriptWorkerAlive()) return;
    if (sessionMissing(AutoSelectSingleSession(), checked(IDC_RUN_WITHOUT_SESSION_CHECK))) {
        gui::SetState(IDC_PLAYBACK_BUTTON, 0);
        ShowSessionHint();
        return;
    }
    PagePlayback::blockForPlayback();
    StartRunScriptThread(MakePlaybackPage(), CurrentScriptSettings());
}

void StartRecording() {
    if (ScriptWorkerAlive()) {
        gui::SetState(IDC_RECORD_BUTTON, 0);
        return;
    }
    // Recording always needs a session: false is passed whatever check 200 holds.
    if (sessionMissing(AutoSelectSingleSession(), false)) {
        gui::SetState(IDC_RECORD_BUTTON, 0);
        ShowSessionHint();
        return;
    }
    // The page shows the recording as started before the worker exists, so a failed start must
    // undo it with ShowRecordingEnded.
    ShowRecordingStarted();
    auto worker = ScriptWorker::Start(recordBody);
    if (!worker) {
        ShowRecordingEnded();
        return;
    }
    SetRecorderThread(std::move(worker));
}

void StopScript() {
    // The process is stopped first, then the recording display, the playback toggle and the
    // editor's read-only flag are all reset, whichever job was running.
    StopScriptProcess();
    ShowRecordingEnded();
    gui::SetState(IDC_PLAYBACK_BUTTON, 0);
    editor(SCI_SETREADONLY, 0);
}

std::wstring XmlEscaped(const std::wstring& text) {
    std::wstring result = text;
    // "&" comes first because the later entities contain "&". Replacing it afterwards would turn
    // "&lt;" into "&amp;lt;".
    replaceAll(result, L"&", L"&amp;");
    replaceAll(result, L"<", L"&lt;");
    replaceAll(result, L">", L"&gt;");
    replaceAll(result, L"\"", L"&quot;");
    replaceAll(result, L"'", L"&apos;");
    return result;
}

void CopyAsXml() {
    if (!gui::ControlExists(IDC_RECORDER_EDITOR)) return;
    // With an empty selection nothing is copied, and the text already on the clipboard is escaped
    // instead.
    if (editor(SCI_GETSELECTIONEMPTY) == 0) editor(SCI_COPY);
    // A clipboard without text (an image, say) is not replaced by an empty text.
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) PutClipboardText(XmlEscaped(GetClipboardText()));
}

const char* const FindByIdTemplate =
    "$ID = Invoke-Method -object $session -methodName \"findById\" -methodParameter @(\"Params\");\r\n";
const char* const SetPropertyTemplate = "Set-Property -object $ID -propertyName \"Name\" -propertyValue @(\"Val\");";
const char* const GetPropertyTemplate =
    "$Var = Get-Property -object $ID -propertyName \"Name\" -propertyParameter @(\"Params\");";
const char* const InvokeMethodTemplate =
    "Invoke-Method -object $ID -methodName \"Name\" -methodParameter @(\"Params\");";

void InsertStatementTemplate(const char* secondTemplate) {
    if (!recorderPageShown()) return;
    // Works only while one of the two PowerShell toggles is on; other languages get nothing.
    if (!checked(IDC_LANG_POWERSHELL_BUTTON) && !checked(IDC_LANG_POWERSHELL_CORE_BUTTON)) return;
    const std::string text = std::string(FindByIdTemplate) + secondTemplate;
    const auto caret = editor(SCI_GETCURRENTPOS);
    // Any selection is dropped first, leaving the caret where it was, and the findById line plus
    // the chosen statement go in at that position.
    editor(SCI_SETEMPTYSELECTION, static_cast<WPARAM>(caret));
    editor(SCI_INSERTTEXT, static_cast<WPARAM>(caret), reinterpret_cast<LPARAM>(text.c_str()));
}

bool HandleRunControl(const gui::Event& event) {
    // True for the three buttons whatever the event type; every other control is left to the next
    // handler.
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case IDC_PLAYBACK_BUTTON:
        StartPlaybackByButton();
        return true;
    case IDC_RECORD_BUTTON:
        StartRecording();
        return true;
    case IDC_STOP_BUTTON:
        StopScript();
        return true;
    default:
        return false;
    }
}

bool HandleRunCommand(const gui::Event& event) {
    // Only menu events are handled; the five commands are taken whatever the page state, and each
    // starter tests for itself whether it applies.
    if (event.kind != gui::EventMenu) return false;
    switch (event.number) {
    case IDM_PLAYBACK:
        StartPlaybackByKey();
        return true;
    case IDM_EDITOR_COPY_AS_XML:
        CopyAsXml();
        return true;
    case IDM_STATEMENT_TEMPLATE_S:
        InsertStatementTemplate(SetPropertyTemplate);
        return true;
    case IDM_STATEMENT_TEMPLATE_G:
        InsertStatementTemplate(GetPropertyTemplate);
        return true;
    case IDM_STATEMENT_TEMPLATE_I:
        InsertStatementTemplate(InvokeMethodTemplate);
        return true;
    default:
        return false;
    }
}
