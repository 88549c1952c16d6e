/*
 * Turns music macros and single tones into timed queue entries, and plays those entries as a log
 * of speaker changes. play_music and sound_tone both go through queue_entry and start the player
 * when it is stopped; from then on music_tick counts the current entry down and take_next_entry
 * starts the next. All of them share the global sound, which also keeps tempo, octave and the
 * other settings from one call to the next. Waiting means advancing the clock, whose ticks drain
 * the queue. sound_reset has to run before the first tune, because a tempo or note length of zero
 * would be a division by zero.
 */
#include "services/sound.h"

#include <cmath>
#include <cstring>

#include "services/clock.h"
#include "services/costs.h"
#include "services/program.h"
#include "services/trace.h"

Sound sound;

namespace {

constexpr int32_t divisor_clock = 1193180;  // the figure the divisor is computed from

void speaker_change(InputClocks at, bool on, uint16_t divisor) {
    // Logs only what alters the output. While the speaker stays off, a different divisor makes no
    // difference and is neither stored nor logged.
    if (on == sound.speaker_on && (!on || divisor == sound.speaker_divisor)) return;
    sound.speaker_on = on;
    sound.speaker_divisor = divisor;
    // With a full log the last slot would be reused, so the newest state would still be recorded
    // and the array not overrun.
    if (sound.change_count == max_speaker_changes) --sound.change_count;  // cannot happen: ~10 ticks a frame
    sound.changes[sound.change_count++] = SpeakerChange{at, divisor, on};
}

bool queue_full() { return sound.queue_count == music_queue_entries; }

// Moves the oldest entry from the queue to the speaker. An empty queue stops the player instead,
// so the next call that queues something has to start it again.
void take_next_entry(InputClocks at) {
    if (sound.queue_count == 0) {
        sound.entry_playing = false;
        sound.player_running = false;  // channel 0 back to 18.2 Hz
        speaker_change(at, false, sound.speaker_divisor);
        return;
    }
    const MusicEntry& entry = sound.queue[sound.queue_head];
    sound.queue_head = (sound.queue_head + 1) % music_queue_entries;
    --sound.queue_count;
    // A note stops counting as waiting when it begins to sound, not when it ends; queue_idle
    // relies on this.
    if (entry.kind == 1) --sound.waiting_notes;
    sound.entry_playing = true;
    sound.periods_left = entry.periods;
    // Gaps and rests also switch the speaker on, with the silence divisor, so it goes off only
    // when the queue runs dry or everything is stopped.
    speaker_change(at, true, entry.divisor);
    trace_entry("played", at, entry.kind, entry.divisor, entry.periods);
}

// Reprogramming channel 0 restarts its count: the ticks run from this moment,
// and the first entry sounds at once.
void start_player() {
    // Set before the first entry is taken, because take_next_entry clears it again if it finds the
    // queue empty.
    sound.player_running = true;
    clock_restart_music_ticks();
    take_next_entry(show_now());
}

// Idle comes before silence: one note may still wait while the current entry is in its last
// period. After "AB" in foreground mode the caller gets control back near the end of A, with B
// still to play.
bool queue_idle() { return sound.waiting_notes <= 1 && sound.periods_left <= 1; }

void wait_until_idle() {
    while (!queue_idle()) clock_wait_one_tick();
}

// Queue one entry, waiting while the queue is full; entries are never dropped.
void queue_entry(uint8_t kind, uint32_t units, uint16_t divisor) {
    // Nothing leaves the queue while the player is stopped, so it must be started before the wait,
    // or the loop would never end. This happens when a single tune fills the queue before
    // play_music reaches its own start.
    if (queue_full()) {
        if (!sound.player_running) start_player();
        while (queue_full()) clock_wait_one_tick();
    }
    // One and a half periods per unit, rounded down: 5 units give 7 periods.
    uint32_t periods = units + units / 2;
    // The first free slot: with head 36 and 5 entries queued, (36 + 5) % 38 is 3.
    int tail = (sound.queue_head + sound.queue_count) % music_queue_entries;
    sound.queue[tail] = MusicEntry{kind, periods, divisor};
    ++sound.queue_count;
    if (kind == 1) ++sound.waiting_notes;
    charge(cost.sound_call);
    trace_entry("queued", show_now(), kind, divisor, periods);
}

// Octave 6 of the note table, C to B in semitones (Hz).
constexpr int octave6_hz[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
constexpr int letter_semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G

// Each octave down halves the frequency. C in octave 4 is 4186 / 4 = 1046.5 and comes out as 1047.
// Expects octave 0..6 and semitone 0..11; octave 6 is handled apart because shift - 1 would be
// negative.
int note_frequency(int octave, int semitone) {
    int shift = 6 - octave;
    int hz = octave6_hz[semitone];
    return shift == 0 ? hz : (hz >> shift) + ((hz >> (shift - 1)) & 1);  // the last bit shifted out rounds up
}

// A forward-only cursor over the macro text: at is the next unread character, and play_music also
// moves it directly to take accidentals. The text is only viewed and must outlive the reader.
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
        // Reading stops once the value reaches 100000, which keeps it from overflowing. Such a
        // value is beyond every range used here, so the digits left over are never taken for
        // commands.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100000) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        return value;
    }
    int dots() {
        int count = 0;
        for (skip_blanks(); at < text.size() && text[at] == '.'; skip_blanks()) {
            ++count;
            ++at;
        }
        return count;
    }
    // Returns 0 at the end of the text, which is what ends the loop in play_music. Lower case is
    // folded here, so the command cases need only capitals.
    char next_letter() {
        skip_blanks();
        if (at >= text.size()) return 0;
        char c = text[at++];
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
};

long ranged_number(MacroReader& reader, char command, long low, long high) {
    if (!reader.has_number()) runtime_error("play_music", "command \"%c\" needs a number", command);
    long value = reader.number();
    if (value < low || value > high)
        runtime_error("play_music", "\"%c%ld\" is out of range %ld..%ld", command, value, low, high);
    return value;
}

// A whole note is 96000 / tempo units: T120 with length 4 gives 200. Each dot multiplies by one
// and a half, so one dot makes 300 and two make 450, not the 350 of written music.
uint32_t dotted_units(int tempo, int length, int dots) {
    uint32_t units = 96000u / static_cast<uint32_t>(tempo * length);
    for (int i = 0; i < dots; ++i) units = units * 3 / 2;
    return units;
}

// Splits a note into a sounding part and a silent gap. At 7 eighths, 200 units become 175 and 25;
// legato leaves no gap, and none is queued. Both divisions round down, so a unit may be lost.
void queue_note(int frequency, uint32_t units) {
    uint32_t sounding = units * static_cast<uint32_t>(sound.articulation_eighths) / 8;
    if (sounding < 1) sounding = 1;
    uint32_t gap = units * static_cast<uint32_t>(8 - sound.articulation_eighths) / 8;
    // 440 Hz gives divisor 2711. The lowest note, 65 Hz, gives 18356, so the cast to 16 bits fits.
    queue_entry(1, sounding, static_cast<uint16_t>(divisor_clock / frequency));
    if (gap > 0) queue_entry(0, gap, silence_divisor);
}

// Kind 0 keeps rests out of waiting_notes, so a foreground call does not wait for rests at the end
// of a tune.
void queue_rest(uint32_t units) { queue_entry(0, units, silence_divisor); }

}  // namespace

void sound_reset() {
    std::memset(&sound, 0, sizeof sound);
    sound.tempo = 120;
    sound.note_length = 4;
    sound.octave = 4;
    sound.articulation_eighths = 7;
}

void play_music(std::string_view text) {
    MacroReader reader{text, 0};
    bool queued = false;
    for (char command = reader.next_letter(); command != 0; command = reader.next_letter()) {
        // Charged once per command; its digits, dots, accidentals and the letter after M add
        // nothing.
        charge(cost.music_character);
        switch (command) {
        case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': {
            int semitone = letter_semitone[command - 'A'];
            int octave = sound.octave;
            reader.skip_blanks();
            if (reader.at < text.size() && (text[reader.at] == '#' || text[reader.at] == '+')) {
                ++reader.at;
                // B sharp is the C of the next octave, and C flat below is the B of the previous
                // one. The local octave changes, not the setting, so the following notes are
                // unaffected.
                if (++semitone == 12) semitone = 0, ++octave;
            } else if (reader.at < text.size() && text[reader.at] == '-') {
                ++reader.at;
                if (--semitone < 0) semitone = 11, --octave;
            }
            // Only an accidental can lead here: B sharp in octave 6 or C flat in octave 0.
            if (octave < 0 || octave > 6) runtime_error("play_music", "note \"%c\" lies outside octaves 0..6", command);
            int length = reader.has_number() ? static_cast<int>(ranged_number(reader, command, 1, 64)) : sound.note_length;
            queue_note(note_frequency(octave, semitone), dotted_units(sound.tempo, length, reader.dots()));
            queued = true;
            break;
        }
        case 'N': {
            long n = ranged_number(reader, 'N', 0, 84);
            uint32_t units = dotted_units(sound.tempo, sound.note_length, reader.dots());
            // N counts semitones from 1 across seven octaves: N46 gives 45 / 12 = 3 and 45 % 12 =
            // 9, the A of octave 3. N0 is a rest.
            if (n == 0)
                queue_rest(units);
            else
                queue_note(note_frequency(static_cast<int>((n - 1) / 12), static_cast<int>((n - 1) % 12)), units);
            queued = true;
            break;
        }
        case 'P': {
            int length = static_cast<int>(ranged_number(reader, 'P', 1, 64));
            queue_rest(dotted_units(sound.tempo, length, reader.dots()));
            queued = true;
            break;
        }
        case 'O': sound.octave = static_cast<int>(ranged_number(reader, 'O', 0, 6)); break;
        case '<':
            // The arrows stop quietly at the lowest and highest octave, while O with a number
            // outside 0..6 is an error.
            if (sound.octave > 0) --sound.octave;
            break;
        case '>':
            if (sound.octave < 6) ++sound.octave;
            break;
        case 'L': sound.note_length = static_cast<int>(ranged_number(reader, 'L', 1, 64)); break;
        case 'T': sound.tempo = static_cast<int>(ranged_number(reader, 'T', 32, 255)); break;
        case 'M': {
            char mode = reader.next_letter();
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
            // The reader has already passed the character, so at is its position counted from 1.
            runtime_error("play_music", "character \"%c\" (code %d) at position %zu is not a command", command,
                          static_cast<unsigned char>(command), reader.at);
        }
    }
    // Normally the tune starts only once its whole text is queued; an overfull queue has already
    // started it in queue_entry.
    if (queued && !sound.player_running) start_player();
    // An MB or MF anywhere in the text already decides this wait. In foreground mode even a text
    // of settings alone waits for music queued earlier.
    if (!sound.background) wait_until_idle();
    trace_return("play_music", show_now());
}

void sound_tone(int frequency, float duration) {
    if (frequency < 0 || (frequency >= 1 && frequency <= 36) || frequency > 32767)
        runtime_error("sound_tone", "frequency %d is not 0 or 37..32767", frequency);
    if (std::isnan(duration) || duration < 0)
        runtime_error("sound_tone", "duration %g is negative", static_cast<double>(duration));
    if (std::nearbyint(static_cast<double>(duration)) >= 65536.0)
        runtime_error("sound_tone", "duration %g rounds to 65536 or more", static_cast<double>(duration));
    // 22 units for each unit of duration: 1 gives 22 units or 33 periods, and 0.02 rounds to none,
    // so nothing is queued.
    long double scaled = std::nearbyintl(static_cast<long double>(duration) * 22);
    uint32_t units = scaled > 65535 ? 65535u : static_cast<uint32_t>(scaled);
    if (units > 0) {
        // The foreground wait comes before the tone is queued, not after, so the call returns
        // while its own tone is still sounding.
        if (!sound.background) wait_until_idle();
        queue_entry(1, units, frequency == 0 ? silence_divisor : static_cast<uint16_t>(divisor_clock / frequency));
        if (!sound.player_running) start_player();
    }
    trace_return("sound_tone", show_now());
}

// An entry of n periods ends on its n-th tick, and the next one starts on that same tick, so no
// time is lost between them.
void music_tick(InputClocks at) {
    if (sound.entry_playing && sound.periods_left > 0) --sound.periods_left;
    if (!sound.entry_playing || sound.periods_left == 0) take_next_entry(at);
}

// queue_head may stay where it is, since any slot can be the start of an empty ring. Tempo, octave
// and the other settings survive.
void sound_stop_all() {
    sound.queue_count = 0;
    sound.waiting_notes = 0;
    sound.periods_left = 0;
    sound.entry_playing = false;
    sound.player_running = false;
    speaker_change(show_now(), false, sound.speaker_divisor);
}

// Saves the state the new frame begins with before emptying the log; without it, a note held
// across the frame boundary would be lost to a reader of the log.
void speaker_log_restart() {
    sound.speaker_on_at_frame_start = sound.speaker_on;
    sound.divisor_at_frame_start = sound.speaker_divisor;
    sound.change_count = 0;
}
