#include "controls/BalloonRules.h"

namespace marvane {

using B = BalloonOptionBits;

bool PointerEventCloses(unsigned options, PointerEvent event, GeoPoint launch, GeoPoint now,
                        int hoverDistance) {
    switch (event) {
        case PointerEvent::Move:
            return (options & B::BHS_CLOSEONMOVE) != 0 &&
                   PointerLeftLaunch(launch, now, hoverDistance);
        case PointerEvent::LeftDown:
            return (options & B::BHS_CLOSEONLEFTDOWN) != 0;
        case PointerEvent::LeftUp:
            return (options & B::BHS_CLOSEONLEFTUP) != 0;
        case PointerEvent::MiddleDown:
            return (options & B::BHS_CLOSEONMIDDLEDOWN) != 0;
        case PointerEvent::MiddleUp:
            return (options & B::BHS_CLOSEONMIDDLEUP) != 0;
        case PointerEvent::RightDown:
            return (options & B::BHS_CLOSEONRIGHTDOWN) != 0;
        case PointerEvent::RightUp:
            return (options & B::BHS_CLOSEONRIGHTUP) != 0;
        case PointerEvent::Other:
            break;
    }
    return false;
}

bool WantsCaptureForRelease(unsigned options) {
    return (options & (B::BHS_CLOSEONLEFTUP | B::BHS_CLOSEONMIDDLEUP | B::BHS_CLOSEONRIGHTUP)) != 0;
}

unsigned OptionsAfterLinger(unsigned options) {
    return options & ~(B::BHS_LINGER | B::BHS_CLOSEONMOUSE);
}

unsigned OptionsWithSystemFading(unsigned options, bool systemFades) {
    return systemFades ? options : options | B::BHS_NOFADE;
}

int BalloonHoverDistance(bool systemAnswered, unsigned systemHoverWidth) {
    if (systemAnswered && systemHoverWidth >= 1 && systemHoverWidth <= 1000) {
        return static_cast<int>(systemHoverWidth);
    }
    return 3;
}

CloseBoxLook CloseBoxLookFor(bool pointerInBox, bool pushed) {
    if (!pointerInBox) return CloseBoxLook::Flat;
    return pushed ? CloseBoxLook::HotPushed : CloseBoxLook::Hot;
}

}  // namespace marvane
