// flash_report.h: a FlashReport (flash_analysis.h) as text: the per-second
// table and summary that `m3917-capture flashes` prints, and the JSON and CSV
// files it writes.
//
// Pure text, no files: the command writes the strings (atomically, through
// image_ops.h). Times are music seconds; areas are "WxH+X+Y" in pixels of
// the rendered frame, or "screen".
#pragma once

#include "capture/flash_analysis.h"

#include <string>

namespace flashcheck {

// What was rendered, for the report's header.
struct RenderedAs {
    int width = 0;
    int height = 0;
    bool lowRes = false;
    bool reducedFlashing = false;
};

std::string tableText(const FlashReport& report, const RenderedAs& rendered);
std::string summaryText(const FlashReport& report, const RenderedAs& rendered);
std::string jsonText(const FlashReport& report, const RenderedAs& rendered);
std::string csvText(const FlashReport& report, const RenderedAs& rendered);

// REPORT.json's CSV beside it: the name with .csv for its .json ending, or
// .csv added. Areas where nothing flashed are "-".
std::string csvPathFor(const std::string& jsonPath);

} // namespace flashcheck
