// A minimal notification area for the end-to-end runs: a visible strip in the top left corner of a
// virtual X screen that owns the system tray selection and takes in the icons that ask to dock, so
// that a program's tray icon can be seen, clicked and right-clicked. It prints one line per event
// ("ready", "docked WINDOW X Y", "undocked WINDOW") and runs until it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kIconSize = 32, kMaxIcons = 8, kRequestDock = 0 };

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "trayhost: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  char name[64];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  const Atom selection = XInternAtom(d, name, False);
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom manager = XInternAtom(d, "MANAGER", False);
  const Atom orientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
  const Atom visual = XInternAtom(d, "_NET_SYSTEM_TRAY_VISUAL", False);

  XSetWindowAttributes attrs;
  attrs.background_pixel = 0x404850;
  attrs.event_mask = SubstructureNotifyMask | StructureNotifyMask;
  const Window tray = XCreateWindow(d, root, 0, 0, kIconSize * kMaxIcons, kIconSize, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XStoreName(d, tray, "trayhost");
  const long horizontal = 0;
  XChangeProperty(d, tray, orientation, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*)&horizontal, 1);
  const long visualId = (long)XVisualIDFromVisual(DefaultVisual(d, screen));
  XChangeProperty(d, tray, visual, XA_VISUALID, 32, PropModeReplace, (const unsigned char*)&visualId, 1);
  XMapRaised(d, tray);

  XSetSelectionOwner(d, selection, tray, CurrentTime);
  if (XGetSelectionOwner(d, selection) != tray) {
    fprintf(stderr, "trayhost: another notification area runs\n");
    return 1;
  }
  XEvent announce;
  memset(&announce, 0, sizeof announce);
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = manager;
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = (long)selection;
  announce.xclient.data.l[2] = (long)tray;
  XSendEvent(d, root, False, StructureNotifyMask, &announce);
  XFlush(d);
  printf("ready 0x%lx\n", tray);
  fflush(stdout);

  Window icons[kMaxIcons] = {0};
  for (;;) {
    {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == kRequestDock) {
        const Window icon = (Window)e.xclient.data.l[2];
        int slot = 0;
        while (slot < kMaxIcons && icons[slot]) ++slot;
        if (slot == kMaxIcons) continue;
        icons[slot] = icon;
        XSelectInput(d, icon, StructureNotifyMask);
        XReparentWindow(d, icon, tray, slot * kIconSize, 0);
        XResizeWindow(d, icon, kIconSize, kIconSize);
        XMapRaised(d, icon);
        XFlush(d);
        printf("docked 0x%lx %d %d\n", icon, slot * kIconSize + kIconSize / 2, kIconSize / 2);
        fflush(stdout);
      } else if (e.type == DestroyNotify || e.type == ReparentNotify) {
        const Window gone = e.type == DestroyNotify ? e.xdestroywindow.window : e.xreparent.window;
        if (e.type == ReparentNotify && e.xreparent.parent == tray) continue;
        for (int i = 0; i < kMaxIcons; ++i) {
          if (icons[i] == gone) {
            icons[i] = 0;
            printf("undocked 0x%lx\n", gone);
            fflush(stdout);
          }
        }
      }
    }
  }
}
