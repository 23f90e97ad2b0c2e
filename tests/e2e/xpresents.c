/* Counts the updates a window's contents receive over a time: one X DAMAGE
   report per drawing request (a present's blit or swap), whatever its area.
   usage: xpresents WINDOW-ID SECONDS  -> prints the count */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xpresents WINDOW-ID SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xpresents: cannot open the display\n");
        return 1;
    }
    int event_base, error_base;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "xpresents: the X server has no DAMAGE extension\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    double seconds = strtod(argv[2], NULL);
    /* Raw rectangles: a report for every request, not only the first after a
       reset; the last rectangle of a request has more == False. */
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    /* The server reports the whole window once as the damage starts. */
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    long count = 0;
    double end = now_s() + seconds;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == event_base + XDamageNotify && !((XDamageNotifyEvent*)&event)->more)
                count++;
        }
        double left = end - now_s();
        if (left <= 0)
            break;
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, (int)(left * 1000) + 1);
    }
    printf("%ld\n", count);
    XCloseDisplay(display);
    return 0;
}
