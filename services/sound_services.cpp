// SPDX-License-Identifier: MIT
#include "services/sound_services.h"

#include <cmath>

#include "devices/sound.h"
#include "machine/machine.h"
#include "services/program.h"

namespace {

// Sends one event to the machine. Queued entries go without a name, and call returns carry an
// empty entry.
void tell(Machine& m, EventKind kind, const char* name, const MusicEntry& entry) {
    ShowEvent event = event_now(m, kind);
    event.name = name;
    event.entry = entry;
    machine_emit(m, event);
}

// Each pass advances the machine by one tick. The queue is drained by those ticks, so the loop
// needs the player to be running whenever the queue is not yet idle.
void wait_until_idle(Machine& m) {
    while (!sound_queue_idle(m.sound)) machine_wait_one_tick(m);
}

// Queue one entry, waiting while the queue is full; entries are never dropped.
void queue_entry(Machine& m, uint8_t kind, Units units, Divisor divisor) {
    // A tune longer than the queue gets here before play_music has started the player. Starting it
    // first is what lets the wait below end.
    if (sound_queue_full(m.sound)) {
        machine_start_player(m);
        while (sound_queue_full(m.sound)) machine_wait_one_tick(m);
    }
    const MusicEntry entry{kind, periods_of(units), divisor};
    sound_queue_push(m.sound, entry);
    charge(m.cost.sound_call);
    tell(m, EventKind::queued, nullptr, entry);
}

// Octave 6 of the note table, C to B in semitones (Hz).
constexpr int octave6_hz[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
constexpr int letter_semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G

// Halves the top octave once for each octave below 6: C sharp in octave 5 is 4435 / 2 = 2217.5,
// rounded up to 2218. The caller must keep octave in 0..6 and semitone in 0..11.
int note_frequency(int octave, int semitone) {
    const int shift = 6 - octave;
    const int hz = octave6_hz[semitone];
    return shift == 0 ? hz : (hz >> shift) + ((hz >> (shift - 1)) & 1);  // the last bit shifted out rounds up
}

// Reads the macro text from front to back. Every helper skips blanks first, except number, which
// expects has_number to have left it on a digit.
struct MacroReader {
    std::string_view text;
    size_t at;

    void skip_blanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    }
    bool has_number() {
        skip_blanks();
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    }
    long number() {
        long value = 0;
        // A seven-digit number such as 1234567 is cut off at 123456. That is still too large for
        // every command, so ranged_number reports it before the remaining digits could be misread.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100000) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        return value;
    }
    // Counted up to a bound only: a length outgrows its 16-bit field long before.
    int dots() {
        int count = 0;
        for (skip_blanks(); at < text.size() && text[at] == '.'; skip_blanks()) {
            // Dots beyond the bound are still consumed, or the next one would reach play_music as
            // an unknown command.
            if (count < max_dots) ++count;
            ++at;
        }
        return count;
    }
    static constexpr int max_dots = 64;
    // Gives the next character in upper case, or 0 when only blanks are left.
    char next_letter() {
        skip_blanks();
        if (at >= text.size()) return 0;
        const char c = text[at++];
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
};

// For commands whose number is compulsory, and for note lengths once a digit has been seen. The
// command letter serves only the error text.
long ranged_number(MacroReader& reader, char command, long low, long high) {
    if (!reader.has_number()) runtime_error("play_music", "command \"%c\" needs a number", command);
    const long value = reader.number();
    if (value < low || value > high)
        runtime_error("play_music", "\"%c%ld\" is out of range %ld..%ld", command, value, low, high);
    return value;
}

// Each dot adds half again; a length past the queue entry's field is an error,
// never a length wrapped round.
Units dotted_units(int tempo, int length, int dots) {
    // The product is never zero, because play_music admits only tempos from 32 and lengths from 1.
    uint32_t count = units_per_minute / static_cast<uint32_t>(tempo * length);
    for (int i = 0; i < dots; ++i) {
        // Testing after every dot means the count is within the limit before each multiplication,
        // so the product cannot wrap before it is caught.
        count = count * 3 / 2;
        if (count > largest_units)
            runtime_error("play_music", "a note of length %d at tempo %d with %d%s dots outlasts the queue's longest entry",
                          length, tempo, dots, dots >= MacroReader::max_dots ? " or more" : "");
    }
    return Units{count};
}

// Queues the sounding part and then its gap. Staccato, 6 eighths, splits 200 units into 150 and
// 50; at 8 eighths the gap is zero and is left out, so successive notes join.
void queue_note(Machine& m, int frequency, Units units) {
    const uint32_t eighths = static_cast<uint32_t>(m.sound.articulation_eighths);
    Units sounding{units.count * eighths / 8};
    if (sounding.count < 1) sounding.count = 1;
    const Units gap{units.count * (8 - eighths) / 8};
    queue_entry(m, 1, sounding, divisor_for(frequency));
    if (gap.count > 0) queue_entry(m, 0, gap, silence_divisor);
}

// As kind 0, the rest is queued as silence, not as a note.
void queue_rest(Machine& m, Units units) { queue_entry(m, 0, units, silence_divisor); }

}  // namespace

// Reads one command at a time and queues notes and rests as it meets them. Octave, length, tempo
// and mode are stored in the machine's sound state, so they apply to later calls too.
void play_music(std::string_view text) {
    Machine& m = machine();
    Sound& sound = m.sound;
    MacroReader reader{text, 0};
    bool queued = false;
    for (char command = reader.next_letter(); command != 0; command = reader.next_letter()) {
        // The cost is per command letter, not per character: "C#4." is charged once.
        charge(m.cost.music_character);
        switch (command) {
        case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': {
            int semitone = letter_semitone[command - 'A'];
            // A copy, so an accidental that crosses into another octave changes this note alone.
            int octave = sound.octave;
            reader.skip_blanks();
            if (reader.at < text.size() && (text[reader.at] == '#' || text[reader.at] == '+')) {
                ++reader.at;
                // Keeps the semitone within the table: 11 + 1 becomes 0 one octave up, and below 0
                // - 1 becomes 11 one octave down.
                if (++semitone == 12) semitone = 0, ++octave;
            } else if (reader.at < text.size() && text[reader.at] == '-') {
                ++reader.at;
                if (--semitone < 0) semitone = 11, --octave;
            }
            // Reached by B sharp in octave 6 or C flat in octave 0, since the octave setting
            // itself stays within 0..6.
            if (octave < 0 || octave > 6) runtime_error("play_music", "note \"%c\" lies outside octaves 0..6", command);
            // A number after the note replaces the L setting for this note only.
            const int length =
                reader.has_number() ? static_cast<int>(ranged_number(reader, command, 1, 64)) : sound.note_length;
            queue_note(m, note_frequency(octave, semitone), dotted_units(sound.tempo, length, reader.dots()));
            queued = true;
            break;
        }
        case 'N': {
            // Numbered notes take their length from L, as the digits after N are the note itself.
            // N84 is 83 / 12 = 6 and 83 % 12 = 11, the top B.
            const long n = ranged_number(reader, 'N', 0, 84);
            const Units units = dotted_units(sound.tempo, sound.note_length, reader.dots());
            if (n == 0)
                queue_rest(m, units);
            else
                queue_note(m, note_frequency(static_cast<int>((n - 1) / 12), static_cast<int>((n - 1) % 12)), units);
            queued = true;
            break;
        }
        case 'P': {
            const int length = static_cast<int>(ranged_number(reader, 'P', 1, 64));
            queue_rest(m, dotted_units(sound.tempo, length, reader.dots()));
            queued = true;
            break;
        }
        case 'O': sound.octave = static_cast<int>(ranged_number(reader, 'O', 0, 6)); break;
        case '<':
            // At the lowest octave the command has no effect and is not an error; > does the same
            // at the top.
            if (sound.octave > 0) --sound.octave;
            break;
        case '>':
            if (sound.octave < 6) ++sound.octave;
            break;
        case 'L': sound.note_length = static_cast<int>(ranged_number(reader, 'L', 1, 64)); break;
        case 'T': sound.tempo = static_cast<int>(ranged_number(reader, 'T', 32, 255)); break;
        case 'M': {
            // Taken here, so the L in ML and the N in MN are not read as commands of their own. A
            // text that ends after M gives 0, shown as a blank in the error.
            const char mode = reader.next_letter();
            switch (mode) {
            case 'B': sound.background = true; break;
            case 'F': sound.background = false; break;
            case 'N': sound.articulation_eighths = 7; break;
            case 'L': sound.articulation_eighths = 8; break;
            case 'S': sound.articulation_eighths = 6; break;
            default: runtime_error("play_music", "\"M%c\" is not a music mode (MB, MF, MN, ML, MS)", mode ? mode : ' ');
            }
            break;
        }
        default:
            runtime_error("play_music", "character \"%c\" (code %d) at position %zu is not a command", command,
                          static_cast<unsigned char>(command), reader.at);
        }
    }
    // A text of settings alone leaves the player as it is.
    if (queued) machine_start_player(m);
    // The mode is read after the text, so an MB inside it already frees this very call from
    // waiting.
    if (!sound.background) wait_until_idle(m);
    // Sent after the wait, so the event marks when the show regains control, not when queueing
    // ended.
    tell(m, EventKind::call_return, "play_music", {});
}

void sound_tone(int frequency, float duration) {
    if (frequency < 0 || (frequency >= 1 && frequency <= 36) || frequency > 32767)
        runtime_error("sound_tone", "frequency %d is not 0 or 37..32767", frequency);
    // NaN needs its own test, because NaN < 0 is false.
    if (std::isnan(duration) || duration < 0)
        runtime_error("sound_tone", "duration %g is negative", static_cast<double>(duration));
    // The rounded value is compared, so 65535.4 is accepted and 65535.5 is not.
    if (std::nearbyint(static_cast<double>(duration)) >= 65536.0)
        runtime_error("sound_tone", "duration %g rounds to 65536 or more", static_cast<double>(duration));
    const long double scaled = std::nearbyintl(static_cast<long double>(duration) * tone_units_per_tick);
    // Long tones are cut to the longest entry rather than refused, unlike an overlong dotted note
    // in play_music.
    const Units units{scaled > largest_units ? largest_units : static_cast<uint32_t>(scaled)};
    Machine& m = machine();
    // A duration that rounds to no units queues nothing and doesn't wait; only the return is
    // reported.
    if (units.count > 0) {
        // Waits for earlier sound, not for this tone, so a foreground caller continues while the
        // tone plays.
        if (!m.sound.background) wait_until_idle(m);
        // Frequency 0 is a silent tone, but as kind 1 it is queued as a note. It is also kept away
        // from the divisor calculation.
        queue_entry(m, 1, units, frequency == 0 ? silence_divisor : divisor_for(frequency));
        machine_start_player(m);
    }
    tell(m, EventKind::call_return, "sound_tone", {});
}
