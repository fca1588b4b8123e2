// Reading the controls for the standard code.
#include "app/StandardCodeReader.h"

#include "gui/Gui.h"
#include "scripts/StandardCode.h"

#if __has_include("app/RecorderPage.h")
#include "app/RecorderPage.h"
#else
#include <optional>
// Written by the Recorder page: the language whose toggle is pressed.
std::optional<ScriptLanguage> ActiveScriptLanguage();
#endif

#include "app/Globals.h"

namespace {

enum : int {
    SessionCombo = 131,
    PythonNoExitCheck = 239,
    JShellNoExitCheck = 242,
    CSharpLambdaCheck = 260,
};

} // namespace

StandardCodeInputs ReadStandardCodeOptions() {
    StandardCodeInputs inputs;
    if (const std::optional<ScriptLanguage> language = ActiveScriptLanguage()) inputs.pressed = {*language};
    inputs.csharpLambdas = gui::GetState(CSharpLambdaCheck) == 1;
    inputs.pythonNoExit = gui::GetState(PythonNoExitCheck) == 1;
    // Only a clear check ends the shell.
    inputs.jshellNoExit = gui::GetState(JShellNoExitCheck) != 0;
    return inputs;
}

std::wstring BuildScriptHeader() {
    StandardCodeInputs inputs = ReadStandardCodeOptions();
    if (inputs.pressed.empty()) return L"";
    SapGuiIndexLookup lookup;
    inputs.session = DeriveSessionInputs(gui::GetText(SessionCombo), lookup);
    if (inputs.pressed.front() == ScriptLanguage::JShell) inputs.shortProgramFolder = GetShortPath(ProgramFolder());
    return BuildScriptHeader(inputs);
}

std::wstring BuildScriptFooter() { return BuildScriptFooter(ReadStandardCodeOptions()); }
