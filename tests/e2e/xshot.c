/* Writes a window's pixels as a binary PPM on standard output: one
   XGetImage of the whole window, without grabbing the server or waiting for
   any event, so a program busy with its own window never holds it up.
   usage: xshot WINDOW-ID > out.ppm */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

/* A channel of pixel p under mask, as 8 bits (the screens here have 8-bit channels). */
static unsigned char channel(unsigned long p, unsigned long mask) {
    if (!mask)
        return 0;
    while (!(mask & 1)) {
        mask >>= 1;
        p >>= 1;
    }
    return (unsigned char)(p & mask & 0xFF);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: xshot WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xshot: cannot open the display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        fprintf(stderr, "xshot: no window %s\n", argv[1]);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes,
                              ZPixmap);
    if (!image) {
        fprintf(stderr, "xshot: cannot read window %s\n", argv[1]);
        return 1;
    }
    printf("P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; y++)
        for (int x = 0; x < attributes.width; x++) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned char rgb[3] = {channel(p, image->red_mask), channel(p, image->green_mask),
                                    channel(p, image->blue_mask)};
            fwrite(rgb, 1, 3, stdout);
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
