// When a help balloon closes, kept free of any window system so that the Qt balloon and
// the Win32 balloon follow one set of rules and it can be checked without a display.
#pragma once

#include "controls/BalloonGeometry.h"

namespace marvane {

/// The balloon's option bits, the same in every balloon class, which takes them from here.
struct BalloonOptionBits {
    enum : unsigned {
        BHS_CLOSEONLEFTUP = 0x0001,
        BHS_CLOSEONMIDDLEUP = 0x0002,
        BHS_CLOSEONRIGHTUP = 0x0004,
        BHS_CLOSEONLEFTDOWN = 0x0008,
        BHS_CLOSEONMIDDLEDOWN = 0x0010,
        BHS_CLOSEONRIGHTDOWN = 0x0020,
        BHS_CLOSEONMOVE = 0x0040,
        BHS_CLOSEONMOUSE = 0x007F,  ///< all seven mouse conditions
        BHS_CLOSEONKEY = 0x0080,
        BHS_LINGER = 0x0100,      ///< a close request starts the close delay instead
        BHS_AUTODELETE = 0x0200,  ///< the balloon owns itself and ends with its window
        BHS_CLOSEBOX = 0x0400,
        BHS_INSET = 0x0800,  ///< a two-tone edge inside the border
        BHS_TOPMOST = 0x1000,
        BHS_NOSHADOW = 0x2000,
        BHS_NOFADEIN = 0x4000,
        BHS_NOFADEOUT = 0x8000,
        BHS_NOFADE = 0xC000,
    };
};

/// What the pointer did, anywhere in the application. Double clicks count as Other.
enum class PointerEvent { Move, LeftDown, LeftUp, MiddleDown, MiddleUp, RightDown, RightUp, Other };

/// Whether the event closes a balloon with these options. A move closes only once the
/// pointer is more than hoverDistance pixels (in x or in y) from where it was at opening.
bool PointerEventCloses(unsigned options, PointerEvent event, GeoPoint launch, GeoPoint now,
                        int hoverDistance);

/// A balloon that closes on a button's release holds the mouse, so that it sees the release
/// also outside the program's windows.
bool WantsCaptureForRelease(unsigned options);

/// A lingering balloon's first close request leaves it open, deaf to the mouse.
unsigned OptionsAfterLinger(unsigned options);

/// Without the system's tool-tip fading (or a way to fade) a balloon never fades.
unsigned OptionsWithSystemFading(unsigned options, bool systemFades);

/// The pointer's travel that closes a balloon: the system's hover width when it has one.
int BalloonHoverDistance(bool systemAnswered, unsigned systemHoverWidth);

/// Looks of the close box, from the pointer's place and whether the left button went down
/// on the box and is still held.
enum class CloseBoxLook { Flat, Hot, HotPushed };
CloseBoxLook CloseBoxLookFor(bool pointerInBox, bool pushed);

}  // namespace marvane
