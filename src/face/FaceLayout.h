#pragma once

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

// Where the main window's controls lie, in pixels from the top left corner of its client area.
// The window builds its controls from these, and the artwork program draws the face's buttons,
// captions and lamp sockets under them and cuts the overlays out at exactly these rectangles.
namespace pallix::layout {

inline constexpr QSize kClient{640, 450};

// Hotspots.
inline constexpr QRect kStealth{330, 368, 134, 20};       // img_Stealth
inline constexpr QRect kVeepromSel{331, 390, 134, 20};    // img_VEEPROM_SEL
inline constexpr QRect kDefSetSel{331, 414, 135, 20};     // img_DefSet_SEL
inline constexpr QRect kWebButton{76, 314, 167, 21};      // Image20
inline constexpr QRect kCustMode{488, 345, 107, 22};      // img_CustMode
inline constexpr QRect kPxMode{488, 321, 107, 22};        // img_PXMode
inline constexpr QRect kExitButton{508, 396, 118, 42};    // Image19
inline constexpr QRect kLaunchButton{372, 284, 124, 25};  // imgLaunch
inline constexpr QRect kEditButton{371, 221, 126, 25};    // Image2
inline constexpr QRect kUploadButton{369, 252, 128, 23};  // Image1
inline constexpr QSize kLetterButtonSize{43, 43};         // imgPS(i)

// Overlays and pictures.
inline constexpr QRect kLixDark{45, 20, 245, 269};         // img_LixDark: the logo
inline constexpr QRect kBalloon{208, 50, 83, 59};          // img_balloon
inline constexpr QRect kExitDark{504, 388, 121, 51};       // img_ExitDark
inline constexpr QRect kDefSetDark{331, 414, 103, 20};     // img_DefSetDark
inline constexpr QRect kBlinkLamp{153, 90, 42, 40};        // Image18
inline constexpr QRect kLaunchDark{369, 280, 128, 32};     // img_LaunchDark
inline constexpr QRect kUploadDark{369, 248, 128, 32};     // img_UploadDark
inline constexpr QRect kEditDark{370, 219, 128, 31};       // img_EditDark
inline constexpr QRect kProfSelDark{352, 25, 241, 34};     // img_ProfSelDark
inline constexpr QRect kStealthDark{331, 368, 65, 20};     // img_StealthDark
inline constexpr QRect kTestBgDesign{461, 474, 640, 450};  // img_TestBG, before it is shown

// Lamps (12 x 12 circles).
inline constexpr QRect kLampDefSet{449, 417, 12, 12};   // shp_DefSet
inline constexpr QRect kLampVeeprom{449, 395, 12, 12};  // shp_VEEPROM
inline constexpr QRect kLampPx{493, 327, 12, 12};       // shp_PX
inline constexpr QRect kLampCust{493, 349, 12, 12};     // shp_Cust
inline constexpr QRect kLampStealth{449, 372, 12, 12};  // shp_Stealth

// Labels, bars and lines.
inline constexpr QRect kTestCaption{0, 83, 637, 268};    // lbl_Test
inline constexpr QRect kTestShadow{-18, 92, 643, 268};   // lbl_Shadow
inline constexpr QRect kLixBin{221, 69, 59, 18};         // lbl_LixBin
inline constexpr QRect kChosenLetter{522, 238, 67, 63};  // lbl_CSelect
inline constexpr QRect kProgress{32, 422, 257, 9};       // shp_Progress
inline constexpr QRect kStatus{30, 375, 261, 25};        // Label1
inline constexpr QRect kDefSetLetter{466, 416, 17, 17};  // lbl_DefSet
inline constexpr QRect kReplyField{750, 336, 123, 18};   // Text1
inline constexpr QLine kLine2{169, 74, 32, 422};
inline constexpr QLine kLine1{188, 82, 32, 424};

// Letter buttons A to O: the hotspot's top left corner and the overlay that encloses it.
struct LetterPlace {
    QPoint hotspot;
    QRect overlay;
};
inline constexpr int kLetters = 15;
inline constexpr std::array<LetterPlace, kLetters> kLetterPlaces{{
    {{354, 60}, {352, 60, 48, 47}},
    {{400, 62}, {400, 60, 48, 47}},
    {{448, 60}, {448, 60, 49, 47}},
    {{498, 60}, {497, 60, 49, 47}},
    {{548, 60}, {546, 60, 50, 47}},
    {{354, 110}, {352, 107, 48, 49}},
    {{402, 112}, {400, 107, 48, 49}},
    {{448, 110}, {448, 107, 49, 49}},
    {{498, 110}, {497, 107, 49, 49}},
    {{548, 110}, {546, 107, 49, 49}},
    {{352, 158}, {352, 156, 48, 50}},
    {{400, 158}, {400, 156, 48, 50}},
    {{448, 160}, {448, 156, 49, 50}},
    {{498, 160}, {497, 156, 49, 50}},
    {{548, 160}, {546, 156, 49, 50}},
}};

// The point of the hotspot cursor's picture that clicks: the tip of the pointing finger.
inline constexpr QPoint kCursorHotSpot{11, 1};

}  // namespace pallix::layout
