// SPDX-License-Identifier: MIT
#pragma once
// Every text the show prints, in code page 437, and the order it is printed in.
// Each also tells the observers its words as a caption before printing them.
void opening_screen();     // S0: 23 rows between colour changes
void art_screen();         // S1: THERE IS and two half-block art blocks
void message_screen();     // S2: the long message, from the cursor the opening placed
void greeting_rows();      // S4: rows 2 and 25
void reprinted_row();      // S6: after every step of its sweep
void reprinted_row_caption();  // S6: its words once, before the sweep that reprints it
void logo_rows();          // S7: five rows from the top
void credit_rows();        // S8: rows 2 and 25
void block_word_screen();  // S16: nine rows from the cursor
void closing_letters();    // S18: THE and END
