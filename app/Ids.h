// Every window, control, command, image and font number of the program, named once.
//
// A control's number is its Win32 control id and a command's number its WM_COMMAND id:
// tools and tests outside the process find them by number, so the numbers never change.
// Controls and commands are two number spaces (a menu item may share a control's number).
// Each group is kept sorted by number.
#pragma once

// ---- Windows ------------------------------------------------------------------
enum : int {
    WIN_MAIN = 0,
    WIN_ABOUT = 1,
};

// ---- Controls (also the toolbar, the status bar, the menus and the tab panel) --
enum : int {
    IDC_RECORDER_PROGRESS = 59,
    IDC_STATUSBAR = 105,
    IDC_REC_CLEAR_BUTTON = 120,
    IDC_REC_OPEN_BUTTON = 121,
    IDC_REC_SAVE_BUTTON = 122,
    IDC_REC_SAVE_STANDARD_BUTTON = 123,
    IDC_REC_CUT_BUTTON = 124,
    IDC_REC_COPY_BUTTON = 125,
    IDC_REC_PASTE_BUTTON = 126,
    IDC_PLAYBACK_BUTTON = 127,
    IDC_RECORD_BUTTON = 129,
    IDC_STOP_BUTTON = 130,
    IDC_SESSION_COMBO = 131,
    IDC_RECORDER_EDITOR = 132,
    IDC_COMPOSER_EDITOR = 133,
    IDC_CSHARP_TO_POWERSHELL_BUTTON = 142,
    IDC_PANEL = 153,
    IDC_REC_UNDO_BUTTON = 155,
    IDC_REC_REDO_BUTTON = 156,
    IDC_LANG_VBSCRIPT_BUTTON = 157,
    IDC_LANG_JSCRIPT_BUTTON = 158,
    IDC_LANG_VBNET_BUTTON = 159,
    IDC_LANG_CSHARP_FRAMEWORK_BUTTON = 160,
    IDC_LANG_CSHARP_BUTTON = 161,
    IDC_LANG_AUTOIT_BUTTON = 163,
    IDC_LANG_POWERSHELL_BUTTON = 164,
    IDC_LANG_POWERSHELL_CORE_BUTTON = 165,
    IDC_LANG_JSHELL_BUTTON = 166,
    IDC_LANG_PYTHON_BUTTON = 167,
    IDC_EDITOR_POPUP_MENU = 168,
    IDC_ADDITIONAL_INFO_BUTTON = 179,
    IDC_REC_EXTERNAL_EDIT_BUTTON = 180,
    IDC_REC_RELOAD_BUTTON = 181,
    IDC_REC_SNIPPET_COMBO = 184,
    IDC_SNIPPET_COMBO = 185,
    IDC_SNIPPET_UI_TYPE_COMBO = 186,
    IDC_SNIPPET_LANGUAGE_COMBO = 187,
    IDC_ADD_STANDARD_CODE_CHECK = 200,
    IDC_NOTES_EDITOR = 217,
    IDC_TEMP_PATH_LABEL = 219,
    IDC_TEMP_PATH_FIELD = 220,
    IDC_TEMP_PATH_BROWSE_BUTTON = 221,
    IDC_DELETE_TEMP_FILES_CHECK = 222,
    IDC_RUN_WITHOUT_SESSION_CHECK = 223,
    IDC_POWERSHELL_MINIMIZED_CHECK = 224,
    IDC_POWERSHELL_NO_EXIT_CHECK = 225,
    IDC_PROGRAM_FRAME = 236,
    IDC_POWERSHELL_FRAME = 237,
    IDC_PYTHON_FRAME = 238,
    IDC_PYTHON_NO_EXIT_CHECK = 239,
    IDC_JSHELL_FRAME = 240,
    IDC_JSHELL_NO_EXIT_CHECK = 242,
    IDC_SAPGUI_SETTINGS_FRAME = 243,
    IDC_ENABLE_SCRIPTING_CHECK = 244,
    IDC_WARN_ON_ATTACH_CHECK = 245,
    IDC_WARN_ON_CONNECTION_CHECK = 246,
    IDC_SHOW_NATIVE_DIALOGS_CHECK = 247,
    IDC_EDIT_PREFERENCES_BUTTON = 251,
    IDC_EDIT_SNIPPETS_BUTTON = 252,
    IDC_AMSI_SCAN_BUTTON = 255,
    IDC_SETTINGS_SCROLL_AREA = 256,
    IDC_VBSCRIPT_FRAME = 257,
    IDC_USE_CSCRIPT_CHECK = 258,
    IDC_CSHARP_FRAME = 259,
    IDC_CSHARP_LAMBDA_CHECK = 260,
    IDC_WSH_STATUS_LABEL = 262,
};

// ---- Commands (menu items, toolbar buttons, popup items, keyboard shortcuts) ---
enum : int {
    IDM_EDITOR_CUT = 169,
    IDM_EDITOR_COPY = 170,
    IDM_EDITOR_COPY_AS_XML = 171,
    IDM_EDITOR_PASTE = 172,
    IDM_EDITOR_UNDO = 173,
    IDM_EDITOR_REDO = 174,
    IDM_EDITOR_ADD_COMMENT = 175,
    IDM_EDITOR_REMOVE_COMMENT = 176,
    IDM_EDITOR_ADD_TWO_SPACES = 177,
    IDM_EDITOR_ADD_FOUR_SPACES = 178,
};

// ---- Images --------------------------------------------------------------------
enum : int {
    IMG_CLEAR = 18,
    IMG_OPEN = 19,
    IMG_SAVE = 20,
    IMG_SAVE_WITH_STANDARD_CODE = 21,
    IMG_CUT = 22,
    IMG_COPY = 23,
    IMG_PASTE = 24,
    IMG_UNDO = 25,
    IMG_REDO = 26,
    IMG_EXTERNAL_EDITOR = 27,
    IMG_RELOAD_FROM_EXTERNAL_EDITOR = 28,
    IMG_PLAYBACK = 29,
    IMG_RECORD = 30,
    IMG_STOP = 31,
    IMG_POWERSHELL = 32,
    IMG_POWERSHELL_CORE = 33,
    IMG_JSHELL = 35,
    IMG_VBSCRIPT = 36,
    IMG_JSCRIPT = 37,
    IMG_AUTOIT = 38,
    IMG_VBNET = 39,
    IMG_CSHARP_FRAMEWORK = 40,
    IMG_CSHARP = 41,
    IMG_ADDITIONAL_INFO = 42,
    IMG_PYTHON = 52,
    IMG_COPY_AS_XML = 107,
    IMG_AMSI_SCAN_ON = 253,
    IMG_AMSI_SCAN_OFF = 254,
};

// ---- Fonts ---------------------------------------------------------------------
enum : int {
    FNT_MESSAGE = -1, // the system's message font
    FNT_PAGE = 4,     // "Tohama" 11: most page controls
    FNT_DEFAULT = 5,  // "Tohama" 10: from the panel on, and its tab labels
};
