/* Drops files on a window as a file manager does, through XDND: enter,
   position, the target's status, drop, the selection's text/uri-list
   handed over, finished.
   usage: xdrop WINDOW-ID PATH...   (exit 0 once the target has finished) */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

/* Plays the source side of a drag in one process: main builds the URI text, claims the
   XdndSelection, announces the drag and then answers whatever events come back. The connection and
   the two windows are file-wide because send_xdnd and hand_over both use them, so main sets them
   before calling either. The drop waits for the target's acceptance, while the text is handed over
   whenever it is requested. */
static Display* display;
static Window source, target;

static Atom atom(const char* name) {
    return XInternAtom(display, name, False);
}

static void send_xdnd(const char* name, long l1, long l2, long l3, long l4) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    /* In a client message, message_type tells the receiver which XDND step this is, and l[0] names
       the source window in every one sent here. */
    event.xclient.message_type = atom(name);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/* file:// URIs, each byte outside the unreserved set as %XX, lines ended by CRLF. */
static char* uri_list(int count, char** paths) {
    /* Worst case: 7 bytes for the scheme, three per path byte, two for CRLF, and one final NUL.
       "/a b" reserves 22 and uses 16. */
    size_t size = 1;
    for (int i = 0; i < count; i++)
        size += 7 + 3 * strlen(paths[i]) + 2;
    char* list = malloc(size);
    if (!list)
        return NULL;
    char* p = list;
    for (int i = 0; i < count; i++) {
        p += sprintf(p, "file://");
        /* Read as unsigned so that a byte above 127 prints as two hex digits, not as a
           sign-extended negative int. */
        for (const unsigned char* c = (const unsigned char*)paths[i]; *c; c++) {
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || strchr("/-_.~", *c))
                *p++ = (char)*c;
            else
                p += sprintf(p, "%%%02X", *c);
        }
        p += sprintf(p, "\r\n");
    }
    *p = '\0';
    return list;
}

static void hand_over(const XSelectionRequestEvent* request, const char* list) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    /* None tells the requestor that the conversion was refused; it stays so for any target other
       than the two below. */
    reply.xselection.property = None;
    if (request->target == atom("text/uri-list") || request->target == atom("text/plain")) {
        /* A requestor may leave the property unset; the target atom then serves as its name. */
        Atom property = request->property != None ? request->property : request->target;
        /* Stored before the notify is sent, since the requestor reads the property on receiving
           it. */
        XChangeProperty(display, request->requestor, property, request->target, 8, PropModeReplace,
                        (const unsigned char*)list, (int)strlen(list));
        reply.xselection.property = property;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xdrop WINDOW-ID PATH...\n");
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xdrop: cannot open the display\n");
        return 1;
    }
    target = (Window)strtoul(argv[1], NULL, 0);
    char* list = uri_list(argc - 2, argv + 2);
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    /* Owned before XdndEnter goes out, so the target can ask for the data at any point. */
    XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x, y;
    Window child;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2, &x,
                          &y, &child);
    send_xdnd("XdndEnter", 5L << 24, (long)atom("text/uri-list"), 0, 0);
    /* The pointer position is in root coordinates, x in the high 16 bits: (300, 200) gives
       19661000. */
    send_xdnd("XdndPosition", 0, ((long)x << 16) | y, CurrentTime, (long)atom("XdndActionCopy"));
    int dropped = 0;
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(ConnectionNumber(display), &ready);
        struct timeval timeout = {10, 0};
        /* XPending comes first because events already queued by Xlib would not wake select. The
           timeout is set anew each pass, so it limits silence, not the whole exchange. */
        if (!XPending(display) && select(ConnectionNumber(display) + 1, &ready, NULL, NULL, &timeout) <= 0) {
            fprintf(stderr, "xdrop: no answer from the window\n");
            return 1;
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                hand_over(&event.xselectionrequest, list);
            } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus") && !dropped) {
                /* Bit 0 of l[1] is the target's acceptance. */
                if (!(event.xclient.data.l[1] & 1)) {
                    fprintf(stderr, "xdrop: the window refuses the drop\n");
                    return 1;
                }
                send_xdnd("XdndDrop", 0, CurrentTime, 0, 0);
                /* Later status messages are ignored, so the drop is sent once. */
                dropped = 1;
            } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
                free(list);
                XCloseDisplay(display);
                return 0;
            }
        }
    }
}
