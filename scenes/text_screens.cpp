// SPDX-License-Identifier: MIT
#include "scenes/text_screens.h"

#include <cstddef>
#include <initializer_list>

#include "scenes/cp437.h"
#include "services/screen_services.h"

// Every row is written as the characters it shows; blanks at either end are
// part of the row (they erase what was under them).

namespace {

constexpr size_t row_columns = text_columns;  // the screen's

// One row of a text screen: at most a screen row of code-page-437 bytes, so
// the rows of one screen fit in one array.
using Row = Cp437Text<row_columns>;

template <size_t N>
consteval Row row(const char (&utf8)[N]) {
    auto text = cp437(utf8);
    if (text.size > row_columns) throw "a row is wider than the screen";
    Row out{};
    for (size_t i = 0; i < text.size; ++i) out.bytes[i] = text.bytes[i];
    out.size = text.size;
    return out;
}

template <size_t Count>
constexpr bool lengths_are(const Row (&rows)[Count], std::initializer_list<size_t> lengths) {
    if (lengths.size() != Count) return false;
    size_t i = 0;
    for (size_t length : lengths)
        if (rows[i++].size != length) return false;
    return true;
}

template <size_t Count>
void print_rows(const Row (&rows)[Count]) {
    for (const Row& text : rows) print_line(text.view());
}

// S0: Well... / SINCE THE / LACK OF / TIME & MONEY
constexpr Row opening_rows[] = {
    row("██   █     █  █             "),
    row("██   █     █  █             "),
    row("██ █ █ ███ █  █            "),
    row("██ █ █ █ █ █  █            "),
    row("██████ ███ █  █▄           "),
    row("██████ █▄▄ ██ ██ █ █ █   "),
    row(""),
    row(""),
    row(" ███ █ ██ █  ██ ███  ███ █ █ ███"),
    row("█    █ █ ██ █   █     █  █ █ █  "),
    row(" ██  █ █ ██ █   ██    █  ███ ██ "),
    row("   █ █ █  █ █   █     █  █ █ █  "),
    row("███  █ █  █  ██ ███   █  █ █ ███"),
    row(""),
    row("█    ██   ██ █     ██  ███"),
    row("█   █  █ █   █ █  █  █ █  "),
    row("█   ████ █   ██   █  █ ██ "),
    row("█   █  █ █   █ █  █  █ █  "),
    row("███ █  █  ██ █ █   ██  █  "),
    row(""),
    row("███ █ █▌▐█ █▀   █▌▐█ █ ██ █▀▐▐"),
    row(" █  █ █▐▌█ █▀ & █▐▌█▐ ▌█ ▌█▀ ▌"),
    row(" █  █ █  █ █▄   █  █ █ █ ▌█▄ ▌"),
};
static_assert(lengths_are(opening_rows, {28, 28, 27, 27, 27, 25, 0, 0, 32, 32, 32, 32, 32, 0,
                                         26, 26, 26, 26, 26, 0, 30, 30, 30}));

// S1: THERE IS / NO PARTY / for me this year
constexpr Row art_rows[] = {
    row(""),
    row("███ █ █ ██ ██  ██  █  ██"),
    row(" █  █ █ █  █ █ █   █ █"),
    row(" █  ███ ██ █ █ ██  █  █"),
    row(" █  █ █ █  ██  █   █   █"),
    row(" █  █ █ ██ █ █ ██  █ ██"),
    row(""),
    row(""),
    row("▐▌  ▌▐▀▀▌   ▐▀▀▌▐▀▀▌▐▀▀▌▀▀█▀▀▐  ▌"),
    row("▐▐  ▌▐  ▌   ▐  ▌▐  ▌▐  ▌  ▐  ▐▄▄▌ "),
    row("▐ ▌ ▌▐  ▌   ▐▀▀▀▐▀▀▌▐▀█▀  ▐   ▐  "),
    row("▐ ▐ ▌▐  ▌   ▐   ▐  ▌▐ ▐   ▐   ▐  "),
    row("▐  ▐▌▐▄▄▌   ▐   ▐  ▌▐  ▌  ▐   ▐  "),
    row(" ▄"),
    row("▐▄   ▄   ▄ ▄      ▌"),
    row("▐ ▄ ▐ ▌ ▐ ▌ ▌▄▄  ▄▌▄▐  ■▄  ▐  "),
    row("▐▐ ▌▐   ▐   ▌▌▄▌  ▌ ▐▄ ▌▌  ▐▄▄▌▄▄ ▄ ▄"),
    row("▐ ▀ ▐   ▐   ▌▌    ▌ ▐ ▌▌▀▌   ▌ ▌▄▌▌▌▌▌"),
    row("             ▀▀   ▌ ▐ ▌▌▄▌   ▌ ▌  █▌▌ "),
    row("                               ▀▀ ▌▌▌"),
};
static_assert(lengths_are(art_rows, {0, 24, 22, 23, 24, 23, 0, 0, 33, 34, 33, 33, 33,
                                     2, 19, 30, 37, 38, 38, 37}));

constexpr auto message = cp437(
    "Well, i was able to watch the party somewhat on a quickly made mini party with our own bigscreen. "
    "Enjoy my release anyways.");
static_assert(message.size == 123);

constexpr auto first_greeting = cp437("Greets to: Velmor,Trindalux,Pelbin,drusk");
constexpr auto second_greeting = cp437("Jov,Marvolene,Quillabor,Ploddertamix");
static_assert(first_greeting.size == 40 && second_greeting.size == 36);

constexpr auto reprinted = cp437("Well, it's pixels & CGA..");
static_assert(reprinted.size == 25);

// S7: ORIM, strokes in shade, their right and lower edges in #.
constexpr Row logo[] = {
    row("  ▒▒▒▒▒#  ▒▒▒▒#  ▒▒▒#  ▒#  ▒#"),
    row("  ▒#  ▒#  ▒#  ▒#  ▒#   ▒▒#▒▒#"),
    row("  ▒#  ▒#  ▒▒▒▒#   ▒#   ▒#▒#▒#"),
    row("  ▒▒▒▒▒#  ▒#  ▒# ▒▒▒#  ▒#  ▒#"),
    row("   #####   #   #  ###   #   #"),
};
static_assert(lengths_are(logo, {29, 29, 29, 29, 29}));

constexpr auto credit = cp437("Anyways, this 32K intro is by Orim");
constexpr auto closing_greeting = cp437("Greets also to all at Quandrel! :)");
static_assert(credit.size == 34 && closing_greeting.size == 34);

// S16: CHEERIO, then a solid block whose left edge dissolves into a checker.
constexpr Row block_word[] = {
    row("███ █ █ ██ ██ ███ ███ ███ █ █████████"),
    row("█   █ █ █  █  █ █  █  █ █  █ ████████"),
    row("█   █ █ █  █  █ █  █  █ █ █ █████████"),
    row("█   █ █ █  █  ███  █  █ █  █ ████████"),
    row("█   ███ ██ ██ ██   █  █ █ █ █████████"),
    row("█   █ █ █  █  █▐█  █  █ █  █ ████████"),
    row("█   █ █ █  █  █ █  █  █ █ █ █████████"),
    row("█   █ █ █  █  █ █  █  █ █  █ ████████"),
    row("███ █ █ ██ ██ █ █ ███ ███ █ █████████"),
};
static_assert(lengths_are(block_word, {37, 37, 37, 37, 37, 37, 37, 37, 37}));

// S18: letters three cells wide and three rows high.
using Letter = Row[3];
constexpr Letter letter_t = {row("███"), row(" █"), row(" █")};
constexpr Letter letter_h = {row("█ █"), row("█─█"), row("█ █")};
constexpr Letter letter_e = {row("█▀█"), row("█─"), row("█▄█")};
constexpr Letter letter_n = {row("█▀▌"), row("█ █"), row("█ █")};
constexpr Letter letter_d = {row("█▀▌"), row("█ █"), row("█▄█")};

constexpr int end_top_row = 5;
constexpr int end_column = 36;

}  // namespace

void opening_screen() {
    constexpr int background_cycle[4] = {0, 1, 2, 1};  // the whole screen's colour changes before every row
    int n = 0;
    for (const Row& text : opening_rows) {
        set_colors(background_cycle[n++ % 4], 1, 0);
        print_line(text.view());
    }
    set_colors(0, 1, 0);
}

void art_screen() { print_rows(art_rows); }

void message_screen() { print_line(message.view()); }

void greeting_rows() {
    move_cursor(2, 1);
    print_line(first_greeting.view());
    move_cursor(25, 1);
    print_line(second_greeting.view());  // scrolls the first greeting up to row 1
}

void reprinted_row() {
    move_cursor(7, 3);
    print_line(reprinted.view());
}

void logo_rows() { print_rows(logo); }

void credit_rows() {
    move_cursor(2, 1);
    print_line(credit.view());
    move_cursor(25, 1);
    print_line(closing_greeting.view());  // scrolls the credit up to row 1
}

void block_word_screen() { print_rows(block_word); }

void closing_letters() {
    // THE runs on from the cursor and scrolls; END is placed after, at fixed rows.
    const Letter* the[] = {&letter_t, &letter_h, &letter_e};
    for (const Letter* letter : the) {
        if (letter != the[0]) print_line("");
        print_rows(*letter);
    }
    const Letter* end[] = {&letter_e, &letter_n, &letter_d};
    int screen_row = end_top_row;
    for (const Letter* letter : end) {
        if (letter != end[0]) {
            move_cursor(screen_row++, end_column);
            print_line("");
        }
        for (const Row& text : *letter) {
            move_cursor(screen_row++, end_column);
            print_line(text.view());
        }
    }
}
