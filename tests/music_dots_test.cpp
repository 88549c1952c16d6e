// SPDX-License-Identifier: MIT
// Dotted notes: each dot adds half again, up to the queue entry's 16-bit length;
// a longer run of dots is a run-time error, never a length wrapped round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/sound_services.h"
#include "test_machine.h"

TEST(PlayMusic, DotsStopAtTheLongestEntry) {
    // T32 L1: 3000 units; seven dots make 51 255, an eighth would make 76 882.
    fresh_machine();
    play_music("MB T32 O2 A1.......");
    const std::vector<ShowEvent> queued = test_events().of(EventKind::queued);
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued[0].entry.length.count, 51255u * 7 / 8 + 51255u * 7 / 8 / 2);  // MN: 7/8 sounding
    for (const std::string text : {std::string("MB T32 O2 A1........"), "MB T255 L64 N1" + std::string(100000, '.'),
                                   "MB P1" + std::string(40, '.')}) {
        fresh_machine();
        const std::string report = error_report([&] { play_music(text); });
        EXPECT_EQ(report.rfind("run-time error in play_music: ", 0), 0u) << text.substr(0, 30) << ": " << report;
    }
}
