// Drops files on an X window the way a file manager does (XDND, text/uri-list), so the
// end-to-end tests can drive a real drop without a desktop.
// Usage: xdnd_send WINDOW_ID FILE...   (exit 0 once the target has finished the drop)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Keeps letters, digits, '/', '-', '_', '.' and '~', and writes every other byte as % and two
// upper-case hex digits, so a space becomes %20.
std::string file_uri(const std::filesystem::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : std::filesystem::absolute(path).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

// Flushes after sending, so each message has gone out before the caller waits for the reply.
void send_client_message(Display* dpy, Window target, Atom type, long l0, long l1, long l2,
                         long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = dpy;
  ev.xclient.window = target;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &ev);
  XFlush(dpy);
}

int fail(const char* what) {
  std::fprintf(stderr, "xdnd_send: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: xdnd_send WINDOW_ID FILE...");
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return fail("cannot open the display");
  const Window target = std::strtoul(argv[1], nullptr, 0);

  std::string uri_list;
  // text/uri-list ends every entry with CRLF, the last one included.
  for (int i = 2; i < argc; ++i) uri_list += file_uri(argv[i]) + "\r\n";

  auto atom = [dpy](const char* name) { return XInternAtom(dpy, name, False); };
  const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
             status = atom("XdndStatus"), drop = atom("XdndDrop"), leave = atom("XdndLeave"),
             finished = atom("XdndFinished"), selection = atom("XdndSelection"),
             copy = atom("XdndActionCopy"), uri_type = atom("text/uri-list");

  Atom actual_type;
  int actual_format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // XdndAware holds the highest XDND version the target speaks; a count of 0 means the property is
  // absent.
  if (XGetWindowProperty(dpy, target, aware, 0, 1, False, AnyPropertyType, &actual_type,
                         &actual_format, &count, &after, &data) != Success ||
      count == 0) {
    return fail("the window does not accept drops");
  }
  // Uses the lower of that version and 5, which goes in the top byte of XdndEnter's second field.
  const long version = std::min(5L, *reinterpret_cast<long*>(data));
  XFree(data);

  // The target asks the owner of XdndSelection for the file list, so this unmapped 1x1 window must
  // own it before XdndEnter is sent.
  const Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, selection, source, CurrentTime);

  // Aim at the middle of the window, in root coordinates.
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, target, &attrs);
  int root_x = 0, root_y = 0;
  Window child;
  // XdndPosition packs the point as x << 16 | y in root coordinates.
  XTranslateCoordinates(dpy, target, attrs.root, attrs.width / 2, attrs.height / 2, &root_x,
                        &root_y, &child);

  send_client_message(dpy, target, enter, source, version << 24, uri_type, None, None);
  send_client_message(dpy, target, position, source, 0, (root_x << 16) | root_y, CurrentTime,
                      copy);

  // XdndDrop is sent only once, on the first XdndStatus.
  enum class Stage { WaitingStatus, Dropped } stage = Stage::WaitingStatus;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    // Xlib may already hold read events in its queue, where poll on the socket would not see them,
    // so the queue is checked first.
    if (!XPending(dpy)) {
      poll(&pfd, 1, 100);
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == ClientMessage && ev.xclient.message_type == status &&
        stage == Stage::WaitingStatus) {
      // Bit 0 of XdndStatus's second field is set when the target will take the drop.
      if (!(ev.xclient.data.l[1] & 1)) {
        send_client_message(dpy, target, leave, source, 0, 0, 0, 0);
        return fail("the window refused the drop");
      }
      send_client_message(dpy, target, drop, source, 0, CurrentTime, 0, 0);
      stage = Stage::Dropped;
    } else if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent& req = ev.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.display = dpy;
      reply.xselection.requestor = req.requestor;
      reply.xselection.selection = req.selection;
      reply.xselection.target = req.target;
      reply.xselection.time = req.time;
      reply.xselection.property = None;
      if (req.target == uri_type) {
        XChangeProperty(dpy, req.requestor, req.property, uri_type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri_list.data()),
                        static_cast<int>(uri_list.size()));
        reply.xselection.property = req.property;
      }
      XSendEvent(dpy, req.requestor, False, NoEventMask, &reply);
      XFlush(dpy);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == finished) {
      XCloseDisplay(dpy);
      return 0;
    }
  }
  // Also reached when the target never answers XdndStatus or never sends XdndFinished.
  return fail("the drop did not finish within 10 seconds");
}
