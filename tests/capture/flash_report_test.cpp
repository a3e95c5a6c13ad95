// The flash check's report as text: the CSV's name beside the JSON, and what
// the table, the summary, the JSON and the CSV say of a failing range.
#include "capture/flash_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace flashcheck;

namespace {

CellFrame cellsAt(float luminance)
{
    CellFrame cells;
    cells.luminance.assign(static_cast<std::size_t>(kGridColumns) * kGridRows, luminance);
    cells.red.assign(cells.luminance.size(), 0.0f);
    return cells;
}

// From 10 s: one still second, then the whole screen at 5 Hz for one second,
// then one still second, at 60 fps.
FlashReport threeSeconds()
{
    FlashAnalyser analyser(60, 10.0);
    const CellFrame dark = cellsAt(0.0f);
    const CellFrame light = cellsAt(1.0f);
    for (int t = 0; t < 180; ++t) {
        const bool flashing = t >= 60 && t < 120 && ((t - 60) / 6) % 2 == 0;
        analyser.add(flashing ? light : dark);
    }
    return analyser.report();
}

std::size_t lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(FlashReport, CsvIsNamedBesideTheJson)
{
    EXPECT_EQ(csvPathFor("out/report.json"), "out/report.csv");
    EXPECT_EQ(csvPathFor("R.JSON"), "R.csv");
    EXPECT_EQ(csvPathFor("report"), "report.csv");
    EXPECT_EQ(csvPathFor(".json"), ".json.csv");
}

TEST(FlashReport, AFailingRangeIsToldInEveryForm)
{
    const FlashReport report = threeSeconds();
    ASSERT_TRUE(report.general.failed);
    ASSERT_EQ(report.seconds.size(), 3u);
    RenderedAs rendered;
    rendered.width = 480;
    rendered.height = 270;

    // Windows starting in 10 s reach into the flashing second. The ten
    // transitions (frames 60 to 114) lie in the windows from frame 55 to 60;
    // the worst is the first of them, from 10.917 s, on the whole screen.
    const std::string json = jsonText(report, rendered);
    EXPECT_NE(json.find("\"failed\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"general\": {\"failed\": true, \"failing_windows\": " +
                        std::to_string(report.general.failingWindows)),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"worst\": {\"flashes\": 5.0, \"from\": 10.917, \"area\": \"screen\"}"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"red\": {\"failed\": false, \"failing_windows\": 0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"reduced_flashing\": false"), std::string::npos);
    EXPECT_NE(json.find("{\"second\": 12, "), std::string::npos) << json;

    const std::string csv = csvText(report, rendered);
    EXPECT_EQ(lines(csv), 4u) << csv;
    EXPECT_NE(csv.find("\n10,5.0,10.917,screen,0.0,10.000,-,1\n"), std::string::npos) << csv;

    const std::string table = tableText(report, rendered);
    EXPECT_EQ(lines(table), 4u) << table;
    EXPECT_NE(table.find("<-"), std::string::npos);

    const std::string summary = summaryText(report, rendered);
    EXPECT_NE(summary.find("general flashes: FAIL"), std::string::npos) << summary;
    EXPECT_NE(summary.find("red flashes: pass"), std::string::npos) << summary;
    EXPECT_NE(summary.find("worst 5.0 flashes in the second from 10.917 s, area screen"), std::string::npos) << summary;
}

TEST(FlashReport, AreasAreNamedInPixelsOfTheFrame)
{
    const Area field{kWindowCells, kWindowCells, kWindowCells, kWindowCells};
    EXPECT_EQ(field.inPixels(480, 270), "160x90+160+90");
    EXPECT_EQ(field.inPixels(1024, 768), "341x256+341+256");
    EXPECT_FALSE(field.wholeScreen());
    EXPECT_TRUE((Area{0, 0, kGridColumns, kGridRows}).wholeScreen());
}
