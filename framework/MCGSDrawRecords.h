#pragma once
// The draw instructions of a graphic stream: their tags and payloads. A
// renderer reads what the writer's Draw operations write (all integers
// little-endian, rectangles as four int16 top, left, bottom, right).
//
//   'dpng' DrawPNG                   u16 resId, u16 0, u32 flags
//   'dpns' DrawPNGScaled             u16 resId, u16 0, rect, u32 flags
//   'dpnn' DrawPNGScaled by name     rect, then the name's bytes (count = bytes)
//   'dpnc' DrawPNGAtPositionClipped  u16 resId, u16 0, i16 x, i16 y, clip rect, u32 flags
//   'frct' FillRect                  rect, rgba
//   'clip' ClipRect                  rect
//   'frm{' frame opened at a rect    rect; what follows is relative to its top-left and clipped to it
//   'frm}' frame closed              nothing
//   'text' text                      rect, rgba, u16 size, u8 bold, u8 0, u32 alignment,
//                                    32 bytes font name (NUL-padded), then the text's bytes
//   'slbm' selection bitmap          rect, u32 selected
//   'line' straight lines            f32 stroke width, then per line i16 x0, y0, x1, y1, rgba
//                                    (count = bytes)
//   'wrct' wire rectangle            rect, f32 stroke width, u16 dash pattern, u16 0, rgba
//   'cdso' old-style plug-in         24 bytes: callback and context of the plug-in that
//                                    draws itself; meaningful only inside the writing process
//
// Resource id 65535 is no image. Unknown tags are skipped by their size.

#include <cstddef>
#include <cstdint>

#include "framework/MCFourCC.h"

namespace mvMorvaV14_0_83_84::mvGS {

inline constexpr uint32_t kTagDrawPNG = MCFourCC("dpng");
inline constexpr uint32_t kTagDrawPNGScaled = MCFourCC("dpns");
inline constexpr uint32_t kTagDrawPNGNamedScaled = MCFourCC("dpnn");
inline constexpr uint32_t kTagDrawPNGAtPositionClipped = MCFourCC("dpnc");
inline constexpr uint32_t kTagFillRect = MCFourCC("frct");
inline constexpr uint32_t kTagClipRect = MCFourCC("clip");
inline constexpr uint32_t kTagFrameOpen = MCFourCC("frm{");
inline constexpr uint32_t kTagFrameClose = MCFourCC("frm}");
inline constexpr uint32_t kTagText = MCFourCC("text");
inline constexpr uint32_t kTagSelectionBitmap = MCFourCC("slbm");
inline constexpr uint32_t kTagOldStylePlugin = MCFourCC("cdso");
inline constexpr uint32_t kTagLines = MCFourCC("line");
inline constexpr uint32_t kTagWireRect = MCFourCC("wrct");

inline constexpr uint16_t kNoImage = 65535;
inline constexpr size_t kRectBytes = 8;
inline constexpr size_t kDrawPNGBytes = 8;
inline constexpr size_t kDrawPNGScaledBytes = 16;
inline constexpr size_t kDrawPNGClippedBytes = 20;
inline constexpr size_t kFillRectBytes = 12;
inline constexpr size_t kTextFontNameBytes = 32;
inline constexpr size_t kTextHeaderBytes = 8 + 4 + 4 + 4 + kTextFontNameBytes;
inline constexpr size_t kSelectionBitmapBytes = 12;
inline constexpr size_t kOldStylePluginBytes = 24;
inline constexpr size_t kLinesHeaderBytes = 4;
inline constexpr size_t kLineBytes = 12;
inline constexpr size_t kWireRectBytes = 20;
// Most lines one record carries; further ones are left out.
inline constexpr size_t kMaxLinesPerRecord = 16384;

// Longest text and picture name a record may carry; longer ones are cut.
inline constexpr size_t kMaxDrawTextBytes = 4096;

}  // namespace mvMorvaV14_0_83_84::mvGS
