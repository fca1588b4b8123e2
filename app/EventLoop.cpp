#include "app/MainProgram.h"
#include "gui/Gui.h"

namespace {
unsigned char Quit = 0;
}

int RunEventLoop() {
    Quit = 0;
    while (!Quit) {
        gui::Event event = gui::WaitEvent();
        switch (event.kind) {
        case gui::EventMenu:
            if (event.number == 144) Quit = 1;
            break;
        case gui::EventClose:
            Quit = 1;
            break;
        default:
            break;
        }
    }
    return 0;
}
