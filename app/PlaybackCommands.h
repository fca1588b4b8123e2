// The Recorder page's run commands: playback (button and F5), recording, stop,
// and the two text commands of its editor ("Copy as XML" and the PowerShell
// statement templates). The workers in scripts/ read and set the page through
// the adapters made here.
#pragma once

#include "gui/Gui.h"
#include "scripts/Playback.h"

#include <memory>
#include <string>

// The "Hint" box shown when no session is chosen; tests replace it.
extern void (*ShowSessionHint)();
void SessionHintBox();

// The page as the playback worker sees it.
std::shared_ptr<PlaybackPage> MakePlaybackPage();

// With nothing chosen in 131 and exactly one session listed, chooses it (no
// window raised, check 200 unchanged). Returns the chooser's text, trimmed.
std::wstring AutoSelectSingleSession();

void StartPlaybackByButton(); // toggle 127, just pressed by the click
void StartPlaybackByKey();    // command 128 (F5)
void StartRecording();        // toggle 129, just pressed by the click
void StopScript();            // button 130

// The five XML escapes, "&" first.
std::wstring XmlEscaped(const std::wstring& text);
void CopyAsXml();

extern const char* const FindByIdTemplate;
extern const char* const SetPropertyTemplate;
extern const char* const GetPropertyTemplate;
extern const char* const InvokeMethodTemplate;
// Commands 248, 249, 250.
void InsertStatementTemplate(const char* secondTemplate);

// Controls 127, 129, 130 and commands 128, 171, 248 to 250. True when the event was one of them.
bool HandleRunControl(const gui::Event& event);
bool HandleRunCommand(const gui::Event& event);
