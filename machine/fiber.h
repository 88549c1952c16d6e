// SPDX-License-Identifier: MIT
#pragma once
// The show's own thread of control, on the host's one thread: the show runs on
// a stack of its own and hands control back to its host at every frame
// boundary, so a host can drive it frame by frame (a browser must get control
// back every frame) while the scenes stay straight-line loops.
//
//   host:  fiber_resume ──► show runs ... fiber_yield ──► host: present the frame
//          fiber_resume ──► show goes on where it stopped ...
//
// ucontext on POSIX, a switch of its own on Windows (x86-64). A fiber never resumed again
// is simply freed: the show keeps nothing on its stack that needs releasing.
#include <cstddef>

struct Fiber;

// Makes a fiber that will run entry(argument) when first resumed. Null when no memory.
Fiber* fiber_create(void (*entry)(void* argument), void* argument, size_t stack_bytes);
// Runs the fiber until it yields or its entry returns.
void fiber_resume(Fiber* fiber);
// Inside a fiber: back to the host that resumed it.
void fiber_yield();
// The fiber running now, or null on the host's own stack.
Fiber* fiber_current();
bool fiber_finished(const Fiber* fiber);
// Back to before its first resume, on the same stack.
void fiber_restart(Fiber* fiber);

// A suspended fiber's moment, to come back to later on the same fiber: its
// registers and the used part of its stack, which is put back at the same
// address, so every pointer on it stays true. Not under AddressSanitizer with
// detect_stack_use_after_return (locals live off the stack there): then
// fiber_can_save is false and fiber_saved_bytes 0.
bool fiber_can_save();
size_t fiber_saved_bytes(const Fiber* fiber);
void fiber_save(const Fiber* fiber, unsigned char* out);  // fiber_saved_bytes(fiber) of them
void fiber_restore(Fiber* fiber, const unsigned char* saved);
void fiber_destroy(Fiber* fiber);
