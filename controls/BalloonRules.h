// When a help balloon closes, kept free of any window system so that the Qt balloon and
// the Win32 balloon follow one set of rules and it can be checked without a display.
#pragma once

#include "controls/BalloonGeometry.h"

namespace marvane {

/// The balloon's option bits, the same values in every balloon class (BHS_...).
namespace balloon_option {
inline constexpr unsigned kCloseOnLeftUp = 0x0001;
inline constexpr unsigned kCloseOnMiddleUp = 0x0002;
inline constexpr unsigned kCloseOnRightUp = 0x0004;
inline constexpr unsigned kCloseOnLeftDown = 0x0008;
inline constexpr unsigned kCloseOnMiddleDown = 0x0010;
inline constexpr unsigned kCloseOnRightDown = 0x0020;
inline constexpr unsigned kCloseOnMove = 0x0040;
inline constexpr unsigned kCloseOnMouse = 0x007F;
inline constexpr unsigned kCloseOnKey = 0x0080;
inline constexpr unsigned kLinger = 0x0100;
inline constexpr unsigned kAutoDelete = 0x0200;
inline constexpr unsigned kCloseBox = 0x0400;
inline constexpr unsigned kInset = 0x0800;
inline constexpr unsigned kTopmost = 0x1000;
inline constexpr unsigned kNoShadow = 0x2000;
inline constexpr unsigned kNoFadeIn = 0x4000;
inline constexpr unsigned kNoFadeOut = 0x8000;
inline constexpr unsigned kNoFade = 0xC000;
}  // namespace balloon_option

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
