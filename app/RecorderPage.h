// The "Recorder" page: the recorder editor 132 with its file, edit, playback,
// record and stop buttons, the antimalware toggle, the ten language toggles, the
// additional-information toggle, the session and snippet choosers, a progress
// bar, and the editor's popup menu 168.
#pragma once

#include "gui/Gui.h"
#include "scripts/LanguageTable.h"

#include <optional>

// Adds the tab "Recorder" to panel 153 and creates the page's controls, the
// editor's setup and popup menu 168. BuildMainWindow calls it only when
// "Recorder.exe" lies in the program folder (tested once, at start-up).
void BuildRecorderPage();
// Places the controls whose layout follows the panel's size (creation and resize).
void LayoutRecorderPage(int GW, int GH);

// The language toggles, left to right: the one place that ties a toggle (and its
// image) to a language of the language table.
struct LanguageToggle {
    int toggle;
    int image;
    ScriptLanguage language;
};
extern const LanguageToggle LanguageToggles[ScriptLanguageCount];
// nullptr when the number is not one of the ten toggles.
const LanguageToggle* LanguageToggleOf(int toggle);
// The toggle of a language.
int ToggleOf(ScriptLanguage language);

// The language whose toggle is pressed; none when the page does not exist.
// Nothing else keeps a language: read it at the moment of use.
std::optional<ScriptLanguage> ActiveScriptLanguage();

// Any event of a language toggle: enables playback toggle 127 (unless a run is
// alive), presses the clicked toggle, releases the other nine, refills 184.
void ApplyLanguageChoice(int toggle);
// A change of session chooser 131: raises the chosen session's window and sets
// check 200; the empty item clears check 200.
void SelectSessionWindow();
// Whether the playback worker or the recording worker still runs (scripts/ScriptWorkers.h).
bool ScriptWorkerAlive();

// ---- What the controls show of a recording ----------------------------------------
// During a recording 127, 129, 131 and 179 are disabled and 129 stays pressed, and
// only then is recorded text taken. The state and the controls change together on
// the main thread, the state going first at the end: once the controls show idle,
// no text still on its way gets in.
// Disables 127, 129, 179 and 131 (the click has pressed 129).
void ShowRecordingStarted();
// Enables 127 and 129, releases 129, enables 131 and 179.
void ShowRecordingEnded();
// True from ShowRecordingStarted to ShowRecordingEnded.
bool RecordingShown();
// From the recording worker's thread: has the main thread show the end (window 0's
// hook answers RecordingEndedMessage with ShowRecordingEnded) and returns when it has.
void ReportRecordingEnded();
constexpr UINT RecordingEndedMessage = WM_APP + 1;
// Whether the recording's end was reported since the last call: any process can
// send window 0 the message, only the worker's report counts.
bool RecordingEndReported();

// Control events of the page: language toggles, 131, the right click in 132
// (popup 168), the edit buttons and 184. True when the event was the page's.
bool HandleRecorderControl(const gui::Event& event);
// Popup commands 169, 170 and 172 to 178. True when the event was one of them.
bool HandleRecorderCommand(const gui::Event& event);
