// The controls' rules that no window system decides: which pointer events close a balloon,
// how lingering and the system's fading change its options, how a strip is cut and how its
// disabled picture is shaded. Built for every platform, Windows included.
#include <gtest/gtest.h>

#include "controls/BalloonRules.h"
#include "controls/ButtonGeometry.h"

using namespace marvane;
using namespace marvane::balloon_option;

namespace {

struct CloseCase {
    const char* name;
    unsigned options;
    PointerEvent event;
    GeoPoint now;
    bool closes;
};

TEST(BalloonRules, PointerEventsCloseOnlyUnderTheirOwnOption) {
    const GeoPoint launch{100, 100};
    const CloseCase cases[] = {
        {"right release, close on right up", kCloseOnRightUp, PointerEvent::RightUp, launch, true},
        {"right press, close on right up", kCloseOnRightUp, PointerEvent::RightDown, launch, false},
        {"left release, close on right up", kCloseOnRightUp, PointerEvent::LeftUp, launch, false},
        {"left press", kCloseOnLeftDown, PointerEvent::LeftDown, launch, true},
        {"left release", kCloseOnLeftUp, PointerEvent::LeftUp, launch, true},
        {"middle press", kCloseOnMiddleDown, PointerEvent::MiddleDown, launch, true},
        {"middle release", kCloseOnMiddleUp, PointerEvent::MiddleUp, launch, true},
        {"right press", kCloseOnRightDown, PointerEvent::RightDown, launch, true},
        {"middle release, close on middle down", kCloseOnMiddleDown, PointerEvent::MiddleUp, launch,
         false},
        {"double click, every mouse option", kCloseOnMouse, PointerEvent::Other, launch, false},
        {"key options close no pointer event", kCloseOnKey | kCloseBox, PointerEvent::LeftDown,
         launch, false},
        // The pointer's travel: at the hover distance it stays, one pixel more closes.
        {"moved 3 in x and y", kCloseOnMove, PointerEvent::Move, {103, 97}, false},
        {"moved 4 in x", kCloseOnMove, PointerEvent::Move, {104, 100}, true},
        {"moved 4 up", kCloseOnMove, PointerEvent::Move, {100, 96}, true},
        {"moved far without the move option",
         kCloseOnMouse & ~kCloseOnMove,
         PointerEvent::Move,
         {500, 500},
         false},
    };
    for (const CloseCase& c : cases) {
        EXPECT_EQ(PointerEventCloses(c.options, c.event, launch, c.now, 3), c.closes) << c.name;
    }
}

TEST(BalloonRules, OnlyReleaseOptionsTakeTheMouse) {
    EXPECT_TRUE(WantsCaptureForRelease(kCloseOnRightUp | kNoFade));
    EXPECT_TRUE(WantsCaptureForRelease(kCloseOnLeftUp));
    EXPECT_TRUE(WantsCaptureForRelease(kCloseOnMiddleUp));
    EXPECT_FALSE(WantsCaptureForRelease(kCloseOnLeftDown | kCloseOnMove | kCloseOnKey));
}

TEST(BalloonRules, LingerSwitchesOffTheMouseButKeepsKeysAndLooks) {
    const unsigned options = kLinger | kCloseOnMouse | kCloseOnKey | kCloseBox | kNoFade;
    EXPECT_EQ(OptionsAfterLinger(options), kCloseOnKey | kCloseBox | kNoFade);
    // A second request finds nothing more to switch off.
    EXPECT_EQ(OptionsAfterLinger(OptionsAfterLinger(options)), kCloseOnKey | kCloseBox | kNoFade);
}

TEST(BalloonRules, NoFadingWhereTheSystemDoesNotFade) {
    EXPECT_EQ(OptionsWithSystemFading(kCloseOnRightUp, false), kCloseOnRightUp | kNoFade);
    EXPECT_EQ(OptionsWithSystemFading(kCloseOnRightUp, true), kCloseOnRightUp);
    EXPECT_EQ(OptionsWithSystemFading(kNoFadeIn, true), kNoFadeIn);
}

TEST(BalloonRules, HoverDistanceFromTheSystemWhenItAnswersSensibly) {
    EXPECT_EQ(BalloonHoverDistance(true, 4), 4);
    EXPECT_EQ(BalloonHoverDistance(true, 1), 1);
    EXPECT_EQ(BalloonHoverDistance(true, 0), 3);
    EXPECT_EQ(BalloonHoverDistance(false, 8), 3);
    // A value no screen has (a setting gone wrong) would keep every balloon open.
    EXPECT_EQ(BalloonHoverDistance(true, 0xFFFFFFFFu), 3);
}

TEST(BalloonRules, CloseBoxLooks) {
    EXPECT_EQ(CloseBoxLookFor(false, false), CloseBoxLook::Flat);
    EXPECT_EQ(CloseBoxLookFor(false, true), CloseBoxLook::Flat);
    EXPECT_EQ(CloseBoxLookFor(true, false), CloseBoxLook::Hot);
    EXPECT_EQ(CloseBoxLookFor(true, true), CloseBoxLook::HotPushed);
}

TEST(ButtonStrip, WholeImagesFromTheLeft) {
    struct Case {
        int stripWidth, stripHeight, width, height, images;
    };
    const Case cases[] = {
        {178, 39, 89, 39, 2},  // the program's strips
        {267, 39, 89, 39, 3},  // with a disabled image
        {200, 39, 89, 39, 2},  // a remnant narrower than an image is dropped
        {88, 39, 89, 39, 0},   // narrower than one image
        {178, 38, 89, 39, 0},  // lower than one image
        {178, 80, 89, 39, 2},  // higher: the top rows are cut
        {178, 39, 0, 39, 0},  {178, 39, 89, -1, 0}, {0, 0, 89, 39, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripImageCount(c.stripWidth, c.stripHeight, c.width, c.height), c.images)
            << c.stripWidth << "x" << c.stripHeight << " in " << c.width << "x" << c.height;
    }
}

TEST(ButtonStrip, DisabledGreyKeepsTheShading) {
    EXPECT_EQ(DisabledGrey({0, 0, 0}), 128);
    EXPECT_EQ(DisabledGrey({255, 255, 255}), 255);
    // Green weighs most, blue least.
    EXPECT_EQ(DisabledGrey({0, 255, 0}), 128 + 127 / 2);
    EXPECT_EQ(DisabledGrey({0, 0, 255}), 128 + 39 / 2);
    EXPECT_GT(DisabledGrey({0, 255, 0}), DisabledGrey({255, 0, 0}));
}

}  // namespace
