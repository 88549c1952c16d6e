// SPDX-License-Identifier: MIT
#include "show/moment.h"

#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

// A section is copied as bytes and put back over a live value: its type must
// be trivially copyable, which each entry asserts of what its `where` returns.
template <typename Where, typename Bytes>
constexpr MomentSection section(const char* name, Where, Bytes) {
    using Value = std::remove_pointer_t<decltype(Where{}(std::declval<Show&>()))>;
    static_assert(std::is_trivially_copyable_v<Value>, "a moment's section is copied as bytes");
    return MomentSection{name, [](Show& show) { return reinterpret_cast<unsigned char*>(Where{}(show)); },
                         [](const Show& show) { return static_cast<size_t>(Bytes{}(show)); }};
}

size_t sweep_passes(const Show& show) { return static_cast<size_t>(show.state.sweep_memo.known); }

}  // namespace

// In order: a section's size may depend on those before it (the sweep's
// passes on `known`), which a restore has put back by then.
const MomentSection moment_sections[] = {
    section("machine", [](Show& s) { return &s.machine; }, [](const Show&) { return machine_state_bytes; }),
    section("variables", [](Show& s) { return &s.state.vars; }, [](const Show&) { return sizeof(ShowVariables); }),
    section("sweep curve", [](Show& s) { return &s.state.sweep_memo.curve; },
            [](const Show&) { return sizeof(SweepMemo::curve); }),
    section("sweep passes known", [](Show& s) { return &s.state.sweep_memo.known; },
            [](const Show&) { return sizeof(SweepMemo::known); }),
    section("sweep x", [](Show& s) { return &s.state.sweep_memo.x; },
            [](const Show& s) { return sweep_passes(s) * sizeof s.state.sweep_memo.x[0]; }),
    section("sweep y", [](Show& s) { return &s.state.sweep_memo.y; },
            [](const Show& s) { return sweep_passes(s) * sizeof s.state.sweep_memo.y[0]; }),
    section("sweep cost", [](Show& s) { return &s.state.sweep_memo.cost; },
            [](const Show& s) { return sweep_passes(s) * sizeof s.state.sweep_memo.cost[0]; }),
};
const int moment_section_count = static_cast<int>(std::size(moment_sections));

size_t moment_bytes(const Show& show) {
    size_t bytes = fiber_saved_bytes(show.fiber);
    for (const MomentSection& s : moment_sections) bytes += s.bytes(show);
    return bytes;
}

void moment_save(const Show& show, unsigned char* out) {
    Show& read = const_cast<Show&>(show);  // `at` names a place; saving only reads it
    for (const MomentSection& s : moment_sections) {
        const size_t bytes = s.bytes(show);
        std::memcpy(out, s.at(read), bytes);
        out += bytes;
    }
    fiber_save(show.fiber, out);
}

void moment_restore(Show& show, const unsigned char* in) {
    for (const MomentSection& s : moment_sections) {
        const size_t bytes = s.bytes(show);
        std::memcpy(s.at(show), in, bytes);
        in += bytes;
    }
    fiber_restore(show.fiber, in);
    machine_state_restored(show.machine);
}
