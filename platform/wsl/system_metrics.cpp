/*
 * Answers metric and colour queries: the screen and work-area sizes come from the current backend,
 * every other metric and colour is a fixed value, and unknown indexes give 0 or black.
 */
#include "platform/wsl/system_metrics.h"

#include "platform/wsl/backend.h"
#include "platform/wsl/constants.h"

namespace wsl {

rect get_work_area() { return current_backend()->work_area(); }

int get_system_metrics(int index) {
    // The default frame's sizes: fixed values of a classic 96-dpi desktop,
    // so that dialog layouts come out the same on every display.
    switch (index) {
        // Read from the backend on each call, not fixed like the frame sizes.
        case SM_CXSCREEN: return current_backend()->screen_rect().width();
        case SM_CYSCREEN: return current_backend()->screen_rect().height();
        case SM_CXFULLSCREEN: return get_work_area().width();
        // The work area less 19, the same height SM_CYCAPTION returns below.
        case SM_CYFULLSCREEN: return get_work_area().height() - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        // All scroll bar widths, heights and thumb sizes share one value.
        case SM_CXHTHUMB: return 17;
        case SM_CYCAPTION: return 19;
        case SM_CYMENU: return 19;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXFRAME:
        case SM_CYFRAME: return 4;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CYSMCAPTION: return 15;
        case SM_CXSIZE:
        case SM_CYSIZE: return 18;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE: return 12;
        // Also what any metric not listed gets, so an unknown index raises no error.
        default: return 0;
    }
}

// An unknown index returns black, the same as the text colours, so it cannot be told from them.
colour get_sys_color(int index) {
    switch (index) {
        case COLOR_WINDOW: return rgb(255, 255, 255);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
        case COLOR_INFOTEXT: return rgb(0, 0, 0);
        case COLOR_ACTIVECAPTION: return rgb(0, 84, 166);
        case COLOR_CAPTIONTEXT:
        case COLOR_HIGHLIGHTTEXT: return rgb(255, 255, 255);
        case COLOR_BTNFACE: return rgb(240, 240, 240);
        case COLOR_BTNSHADOW: return rgb(160, 160, 160);
        case COLOR_GRAYTEXT: return rgb(109, 109, 109);
        case COLOR_HIGHLIGHT: return rgb(0, 120, 215);
        case COLOR_INFOBK: return rgb(255, 255, 225);
        default: return rgb(0, 0, 0);
    }
}

}  // namespace wsl
