// C# WebDriver code turned into the PowerShell convention of the web snippets.
#pragma once

#include <string>

// Every "driver.FindElement(By." (any letter case) becomes
// "$script:driver.FindElementBy", then every "))." (any case) becomes ").".
std::wstring CSharpToPowerShellText(const std::wstring& text);
