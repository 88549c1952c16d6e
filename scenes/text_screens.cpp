#include "scenes/text_screens.h"

#include "services/screen.h"

void opening_screen() {}
void art_screen() {}
void message_screen() {}
void greeting_rows() {}
void reprinted_row() {}
void logo_rows() {}
void credit_rows() {}
void block_word_screen() {}
void closing_letters() {}
