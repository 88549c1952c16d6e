// SPDX-License-Identifier: MIT
// The controls table as the manual page and the README list it, so that neither
// keeps a copy of its own: `vorlan_controls_text --man` writes the KEYS
// section's entries (the build splices them into the page), `--markdown` the
// README's table (a test compares it with the README).
#include <cstdio>
#include <cstring>
#include <string>

#include "player/controls.h"

namespace {

// roff: a minus is a hyphen unless escaped; a backslash would start an escape.
std::string roff(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '-') out += "\\-";
        else if (*c == '\\') out += "\\e";
        else out += *c;
    }
    return out;
}

// Source lines of at most 78 bytes, broken at spaces, as the rest of the page has them.
std::string wrapped(const std::string& text) {
    std::string out, line;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > 78) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line + "\n";
}

void man_entry(const Control& control) {
    std::string keys = control.keys, line = ".BR";
    bool first = true;
    for (size_t at = 0; at < keys.size();) {
        size_t end = keys.find(' ', at);
        if (end == std::string::npos) end = keys.size();
        if (!first) line += " \", \"";
        line += " " + roff(keys.substr(at, end - at).c_str());
        first = false;
        at = end + 1;
    }
    if (keys.find(' ') == std::string::npos) line = ".B " + roff(control.keys);
    std::printf(".TP\n%s\n%s", line.c_str(), wrapped(roff(control.about)).c_str());
}

void markdown_row(const Control& control) {
    std::string keys = "`";
    for (const char* c = control.keys; *c; ++c) keys += *c == ' ' ? std::string("` `") : std::string(1, *c);
    keys += "`";
    std::printf("| %s | %s |\n", keys.c_str(), control.about);
}

}  // namespace

int main(int argc, char** argv) {
    const bool man = argc == 2 && std::strcmp(argv[1], "--man") == 0;
    const bool markdown = argc == 2 && std::strcmp(argv[1], "--markdown") == 0;
    if (!man && !markdown) {
        std::fprintf(stderr, "usage: vorlan_controls_text --man | --markdown\n");
        return 2;
    }
    if (markdown) std::printf("| keys | what they do |\n|---|---|\n");
    for (int i = 0; i < control_count; ++i) {
        if (!(controls[i].hosts & in_window)) continue;
        if (man) man_entry(controls[i]);
        else markdown_row(controls[i]);
    }
    return 0;
}
