// Reading the controls for the standard code.
#include "app/StandardCodeReader.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "gui/Gui.h"

StandardCodeInputs ReadStandardCodeOptions(std::optional<ScriptLanguage> language) {
    StandardCodeInputs inputs;
    // pressed holds the one given language, or stays empty when none is active.
    if (language) inputs.pressed = {*language};
    // Only a state of exactly 1 turns the option on.
    inputs.csharpLambdas = gui::GetState(IDC_CSHARP_LAMBDA_CHECK) == 1;
    inputs.pythonNoExit = gui::GetState(IDC_PYTHON_NO_EXIT_CHECK) == 1;
    // Only a clear check ends the shell.
    inputs.jshellNoExit = gui::GetState(IDC_JSHELL_NO_EXIT_CHECK) != 0;
    return inputs;
}

std::wstring BuildScriptHeaderFor(std::optional<ScriptLanguage> language) {
    // Without a language, SAP GUI is never asked for session indices.
    if (!language) return L"";
    StandardCodeInputs inputs = ReadStandardCodeOptions(language);
    SapGuiIndexLookup lookup;
    inputs.session = DeriveSessionInputs(gui::GetText(IDC_SESSION_COMBO), lookup);
    // The short form of the program folder is looked up only for languages whose entry asks for
    // it.
    if (LanguageOf(*language).shortProgramFolder) inputs.shortProgramFolder = GetShortPath(ProgramFolder());
    return BuildScriptHeader(inputs);
}

std::wstring BuildScriptFooterFor(std::optional<ScriptLanguage> language) {
    // The footer reads only the options, never the session chooser or SAP GUI.
    return BuildScriptFooter(ReadStandardCodeOptions(language));
}
