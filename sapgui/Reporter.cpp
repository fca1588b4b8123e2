/*
 * Holds the reporter in use behind an atomic pointer. The pointer starts at a reporter that
 * ignores every call, and a null argument returns it to that one.
 */
#include "sapgui/Reporter.h"

#include <atomic>

namespace {

class SilentReporter : public SapGuiReporter {
public:
    void ScanStatus(int, const std::wstring&) override {}
    void ScanProgress(int) override {}
    void ServerInstancesHint(const std::wstring&) override {}
    // False here ends an identify worker's loop at once.
    bool IdentifyActive() override { return false; }
    void ShowIdentified(const ScriptingObject&) override {}
};

SilentReporter silent;
std::atomic<SapGuiReporter*> current{&silent};

} // namespace

void SetSapGuiReporter(SapGuiReporter* reporter) { current = reporter ? reporter : &silent; }

SapGuiReporter& Reporter() { return *current.load(); }
