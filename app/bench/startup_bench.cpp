// Start-up of the program to its first shown window, with SAP GUI's type
// library beside it (the stand-in's "sapfewse.ocx") and without one, in
// alternating rounds of the same run. Prints the median times and their ratio.
//   startup_bench [Velquin.exe] [library]
#include "app/bench/StartUpTime.h"
#include "testsupport/TestFolder.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    const std::wstring program = argc > 1 ? argv[1] : WindowsPath(VELQUIN_EXE);
    const std::wstring library = argc > 2 ? argv[2] : WindowsPath(STANDIN_FIXTURE_DIR) + L"\\sapfewse.ocx";
    StartUpFolders folders(L"startup_bench", program, library);
    if (!folders.ok()) {
        std::fwprintf(stderr, L"cannot copy %ls or %ls\n", program.c_str(), library.c_str());
        return 1;
    }
    // One start of each first: Wine's first start of a program costs more.
    folders.startUp(false);
    folders.startUp(true);
    std::vector<double> with, without;
    for (int round = 0; round < 7; ++round) {
        without.push_back(folders.startUp(false));
        with.push_back(folders.startUp(true));
    }
    if (*std::min_element(with.begin(), with.end()) < 0 || *std::min_element(without.begin(), without.end()) < 0) {
        std::printf("the window did not show\n");
        return 1;
    }
    const double w = Median(with), wo = Median(without);
    std::printf("start-up to window 0 shown (medians of 7): without the type library %.3f s, with it %.3f s, "
                "ratio %.2f\n",
                wo, w, w / wo);
    return 0;
}
