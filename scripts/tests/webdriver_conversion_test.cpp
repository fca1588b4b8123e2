// The converter of the "Composer" page, without a window.
#include "scripts/WebDriverConversion.h"

#include <gtest/gtest.h>

namespace {

// The cases pin down that driver, FindElement and By match in any letter case, that the call
// becomes "$script:driver.FindElementBy<kind>(", and that "))." turns into ")." even outside a
// driver call, as in "f(g(x)).h". Each line of a CRLF text is rewritten, and empty or unmatched
// text passes through unchanged.
TEST(WebDriverConversion, CSharpToPowerShell) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"driver.FindElement(By.Id(\"q\")).Click();", L"$script:driver.FindElementById(\"q\").Click();"},
        {L"DRIVER.findelement(by.XPath(\"//a\")).SendKeys(\"x\");",
         L"$script:driver.FindElementByXPath(\"//a\").SendKeys(\"x\");"},
        {L"a = driver.FindElement(By.Name(\"n\"));\r\ndriver.FindElement(By.Id(\"i\")).Clear();",
         L"a = $script:driver.FindElementByName(\"n\"));\r\n$script:driver.FindElementById(\"i\").Clear();"},
        {L"f(g(x)).h", L"f(g(x).h"},
        {L"nothing to do", L"nothing to do"},
        {L"", L""},
        {L"driver.FindElement(By.", L"$script:driver.FindElementBy"},
    };
    // Streaming c.in tags a failed comparison with its input, so the failing one of the seven
    // cases can be told apart.
    for (const auto& c : cases) EXPECT_EQ(CSharpToPowerShellText(c.in), c.out) << c.in;
}

} // namespace
