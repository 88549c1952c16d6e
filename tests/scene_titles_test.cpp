// SPDX-License-Identifier: MIT
// The chapters' scene titles against the scene list in docs/scenes.md: each is
// the first words of what the list says the scene shows.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "presenters/scene_titles.h"

TEST(SceneTitles, AreTheFirstWordsOfTheSceneList) {
    std::ifstream list(std::string(VORLAN_SOURCE_DIR) + "/docs/scenes.md");
    ASSERT_TRUE(list) << "docs/scenes.md";
    const std::regex row(R"(^\| S(\d+) \| ([^|]+) \|)");
    int rows = 0;
    for (std::string line; std::getline(list, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, row)) continue;
        const int scene = std::stoi(match[1]);
        std::string what = match[2];
        // Up to the first ",", ";", ":" or " (".
        size_t cut = what.find_first_of(",;:");
        const size_t bracket = what.find(" (");
        if (bracket < cut) cut = bracket;
        std::string title = what.substr(0, cut);
        while (!title.empty() && title.back() == ' ') title.pop_back();
        EXPECT_EQ(scene_title(scene), title) << "S" << scene;
        EXPECT_EQ(scene_chapter_name(scene), "S" + std::to_string(scene) + " " + title);
        EXPECT_EQ(scene, rows++) << "the list is in the show's order";
    }
    EXPECT_EQ(rows, 20) << "twenty scenes, S0..S19";
    EXPECT_STREQ(scene_title(20), "");
    EXPECT_STREQ(scene_title(-1), "");
}
