// Waits on the SAP GUI stand-in.
#pragma once

#include "standin/sapgui/StandInClient.h"

#include <windows.h>

namespace test_support {

// Releases reach the stand-in as calls of their own: waits until it holds no
// object and no reference any more (or five seconds have passed) and returns
// what it holds then.
inline sapgui_standin::StandInClient::Stats WaitForNoObjects(sapgui_standin::StandInClient& client) {
    sapgui_standin::StandInClient::Stats s;
    for (int i = 0; i < 100; ++i) {
        s = client.GetStats();
        if (s.liveObjects == 0 && s.outstandingRefs == 0) break;
        Sleep(50);
    }
    return s;
}

} // namespace test_support
