/*
 * Checks how a 16-bit sample becomes one of 128 rows counted from the bottom, and how the first
 * 256 samples of the ring are drawn as one dot per column.
 */
#include "app/waveform_window.h"

#include <gtest/gtest.h>

namespace {

// The row is 64 plus the sample divided by 256, rounded toward zero: 16383 gives 64 + 63 = 127,
// and -255 stays on row 64. The range is tested on the sample, not the row, because -16385 / 256
// also rounds to -64 and would land on row 0.
TEST(Waveform, SampleRowsFollowTheZeroLineAndScale) {
    EXPECT_EQ(WaveformRow(16383), 127);
    EXPECT_EQ(WaveformRow(-16384), 0);
    EXPECT_EQ(WaveformRow(0), 64);
    EXPECT_EQ(WaveformRow(255), 64);
    EXPECT_EQ(WaveformRow(256), 65);
    EXPECT_EQ(WaveformRow(-255), 64);
    EXPECT_EQ(WaveformRow(-256), 63);
    EXPECT_EQ(WaveformRow(16384), -1);
    EXPECT_EQ(WaveformRow(-16385), -1);
}

TEST(Waveform, ThePictureHasOneGreenDotPerDrawnColumn) {
    std::array<std::int16_t, 1024> ring{};
    const std::array<std::int16_t, 5> samples{16383, -16384, 256, 16384, -32768};
    for (std::size_t i = 0; i < samples.size(); ++i) ring[i] = samples[i];
    ring[300] = 16383;  // beyond the 256 drawn
    const QImage image = DrawWaveform(ring);
    ASSERT_EQ(image.size(), QSize(256, 128));
    // Image rows count downward and waveform rows upward, hence 127 - y in the result.
    const auto greenRows = [&](int x) {
        std::vector<int> rows;
        for (int y = 0; y < 128; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c == QColor(0, 255, 0))
                rows.push_back(127 - y);
            else
                EXPECT_EQ(c, QColor(Qt::black)) << x << "," << y;
        }
        return rows;
    };
    EXPECT_EQ(greenRows(0), std::vector<int>{127});
    EXPECT_EQ(greenRows(1), std::vector<int>{0});
    EXPECT_EQ(greenRows(2), std::vector<int>{65});
    EXPECT_TRUE(greenRows(3).empty());
    EXPECT_TRUE(greenRows(4).empty());
    EXPECT_EQ(greenRows(5), std::vector<int>{64});  // silence: the zero line
}

}  // namespace
