// SPDX-License-Identifier: MIT
#pragma once
// Every output is written under a temporary name beside its target and renamed
// only when complete, so a failed or interrupted run never leaves a broken file
// under the target's name: "DIR/.NAME.part-PID".
#include <string>

std::string temporary_path_for(const std::string& target);
