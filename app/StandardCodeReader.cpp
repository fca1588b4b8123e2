// Reading the controls for the standard code.
#include "app/StandardCodeReader.h"

#include "app/Globals.h"
#include "gui/Gui.h"

namespace {

enum : int {
    SessionCombo = 131,
    PythonNoExitCheck = 239,
    JShellNoExitCheck = 242,
    CSharpLambdaCheck = 260,
};

} // namespace

StandardCodeInputs ReadStandardCodeOptions(std::optional<ScriptLanguage> language) {
    StandardCodeInputs inputs;
    if (language) inputs.pressed = {*language};
    inputs.csharpLambdas = gui::GetState(CSharpLambdaCheck) == 1;
    inputs.pythonNoExit = gui::GetState(PythonNoExitCheck) == 1;
    // Only a clear check ends the shell.
    inputs.jshellNoExit = gui::GetState(JShellNoExitCheck) != 0;
    return inputs;
}

std::wstring BuildScriptHeaderFor(std::optional<ScriptLanguage> language) {
    if (!language) return L"";
    StandardCodeInputs inputs = ReadStandardCodeOptions(language);
    SapGuiIndexLookup lookup;
    inputs.session = DeriveSessionInputs(gui::GetText(SessionCombo), lookup);
    if (*language == ScriptLanguage::JShell) inputs.shortProgramFolder = GetShortPath(ProgramFolder());
    return BuildScriptHeader(inputs);
}

std::wstring BuildScriptFooterFor(std::optional<ScriptLanguage> language) {
    return BuildScriptFooter(ReadStandardCodeOptions(language));
}
