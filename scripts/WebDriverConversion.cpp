/*
 * Rewrites C# WebDriver element lookups into the PowerShell form with two case-insensitive replace
 * passes, each scanning the text one position at a time. The second pass runs on the first pass's
 * output, so "driver.FindElement(By.Id("x")).Click()" becomes
 * "$script:driver.FindElementById("x").Click()".
 */
#include "scripts/WebDriverConversion.h"

#include <cwctype>

namespace {

// Letter case does not count.
bool sameNoCase(const std::wstring& text, size_t at, const std::wstring& pattern) {
    // The caller keeps at below the text size, so this subtraction cannot wrap; it rejects a
    // pattern that would run past the end.
    if (text.size() - at < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (std::towlower(text[at + i]) != std::towlower(pattern[i])) return false;
    return true;
}

std::wstring replaceNoCase(const std::wstring& text, const std::wstring& pattern, const std::wstring& by) {
    std::wstring result;
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (sameNoCase(text, at, pattern)) {
            result += by;
            at += pattern.size();
        } else {
            result.push_back(text[at++]);
        }
    }
    return result;
}

} // namespace

std::wstring CSharpToPowerShellText(const std::wstring& text) {
    return replaceNoCase(replaceNoCase(text, L"driver.FindElement(By.", L"$script:driver.FindElementBy"), L")).",
                         L").");
}
