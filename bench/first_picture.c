// SPDX-License-Identifier: MIT
/* How soon the window shows its first picture: starts the program given on the
   command line and watches the X display until one of its windows is mapped and
   holds anything but black; prints both moments in milliseconds after the start,
   then ends the program with SIGINT. Exit status 1 when no picture came within
   10 seconds.
     cc -O2 -o first_picture bench/first_picture.c -lX11 && first_picture build/vorlan --mute */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0; /* a window gone between the event and the look at it */
}

/* Anything but black on one of 32 rows spread over the window: a whole window
   read back would take longer than the picture takes to come. */
static int lit(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
    for (int strip = 0; strip < 32; ++strip) {
        const int y = (2 * strip + 1) * attributes.height / 64;
        XImage* image = XGetImage(display, window, 0, y, attributes.width, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        int found = 0;
        for (int x = 0; x < image->width && !found; ++x) found = (XGetPixel(image, x, 0) & 0xFFFFFF) != 0;
        XDestroyImage(image);
        if (found) return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(NULL);
    if (!display) return 2;
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    Window mapped = 0;
    double mapped_ms = -1, picture_ms = -1;
    while (now_ms() - start < 10000 && picture_ms < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !mapped) {
                mapped = event.xmap.window;
                mapped_ms = now_ms() - start;
            }
        }
        if (mapped && lit(display, mapped)) picture_ms = now_ms() - start;
        if (waitpid(child, NULL, WNOHANG) == child) break;
        if (picture_ms < 0) usleep(500);
    }
    kill(child, SIGINT);
    waitpid(child, NULL, 0);
    if (picture_ms < 0) {
        printf("no picture (mapped %.1f ms)\n", mapped_ms);
        return 1;
    }
    printf("mapped %.1f ms, first picture %.1f ms\n", mapped_ms, picture_ms);
    return 0;
}
