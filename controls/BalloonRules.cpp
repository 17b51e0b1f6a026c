/*
 * Decides from option bits and plain numbers when a balloon closes, whether it may fade and how
 * its close box looks. Nothing is stored here: the functions that change options return a new set
 * for the caller to keep.
 */
#include "controls/BalloonRules.h"

namespace marvane {

using namespace balloon_option;

bool PointerEventCloses(unsigned options, PointerEvent event, GeoPoint launch, GeoPoint now,
                        int hoverDistance) {
    switch (event) {
        case PointerEvent::Move:
            return (options & kCloseOnMove) != 0 && PointerLeftLaunch(launch, now, hoverDistance);
        case PointerEvent::LeftDown:
            return (options & kCloseOnLeftDown) != 0;
        case PointerEvent::LeftUp:
            return (options & kCloseOnLeftUp) != 0;
        case PointerEvent::MiddleDown:
            return (options & kCloseOnMiddleDown) != 0;
        case PointerEvent::MiddleUp:
            return (options & kCloseOnMiddleUp) != 0;
        case PointerEvent::RightDown:
            return (options & kCloseOnRightDown) != 0;
        case PointerEvent::RightUp:
            return (options & kCloseOnRightUp) != 0;
        case PointerEvent::Other:
            break;
    }
    return false;
}

bool WantsCaptureForRelease(unsigned options) {
    return (options & (kCloseOnLeftUp | kCloseOnMiddleUp | kCloseOnRightUp)) != 0;
}

// The linger bit goes too, so the result cannot linger a second time: 0x05C1 becomes 0x0480, which
// keeps the key and close-box bits.
unsigned OptionsAfterLinger(unsigned options) { return options & ~(kLinger | kCloseOnMouse); }

unsigned OptionsWithSystemFading(unsigned options, bool systemFades) {
    return systemFades ? options : options | kNoFade;
}

int BalloonHoverDistance(bool systemAnswered, unsigned systemHoverWidth) {
    // A width of 0 or above 1000 counts as no answer, which also keeps the cast within int.
    if (systemAnswered && systemHoverWidth >= 1 && systemHoverWidth <= 1000) {
        return static_cast<int>(systemHoverWidth);
    }
    return 3;
}

CloseBoxLook CloseBoxLookFor(bool pointerInBox, bool pushed) {
    // Place outranks the button: with the pointer dragged off the box, a held button still gives
    // Flat.
    if (!pointerInBox) return CloseBoxLook::Flat;
    return pushed ? CloseBoxLook::HotPushed : CloseBoxLook::Hot;
}

}  // namespace marvane
