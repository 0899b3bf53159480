// Watches an X window from outside, fast enough to time a program's start to the
// millisecond (screenshot tools take a tenth of a second each).
//
//   window_probe launch NAME_PREFIX RRGGBB -- COMMAND [ARGS...]
//       starts COMMAND and prints, in milliseconds since the start, when its first window
//       whose name begins with NAME_PREFIX is viewable, when that window's name first
//       changes, and when the pixel at the window's centre, 3/5 down, first has the colour
//       RRGGBB, and its own start on the monotonic clock (start_ns); then ends COMMAND.
//   window_probe pixel WINDOW_ID
//       prints the colour of that pixel of the window as "R G B".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string window_name(Display* dpy, Window w) {
  char* name = nullptr;
  std::string text;
  if (XFetchName(dpy, w, &name) && name) {
    text = name;
    XFree(name);
  }
  return text;
}

bool window_name_starts(Display* dpy, Window w, const std::string& prefix) {
  return window_name(dpy, w).compare(0, prefix.size(), prefix) == 0;
}

Window find_viewable(Display* dpy, const std::string& prefix) {
  Window root_ret, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
        window_name_starts(dpy, children[i], prefix)) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

// Colour of one pixel as 0xRRGGBB, or -1 when the window cannot be read.
long probe_pixel(Display* dpy, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return -1;
  XImage* img = XGetImage(dpy, w, a.width / 2, a.height * 3 / 5, 1, 1, AllPlanes, ZPixmap);
  if (!img) return -1;
  const unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return static_cast<long>(p & 0xFFFFFF);  // 24-bit TrueColor: 0xRRGGBB
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "window_probe: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_x_errors);  // windows come and go while we look

  if (argc == 3 && std::strcmp(argv[1], "pixel") == 0) {
    const long p = probe_pixel(dpy, std::strtoul(argv[2], nullptr, 0));
    if (p < 0) return 1;
    std::printf("%ld %ld %ld\n", (p >> 16) & 255, (p >> 8) & 255, p & 255);
    return 0;
  }
  if (argc < 6 || std::strcmp(argv[1], "launch") != 0 || std::strcmp(argv[4], "--") != 0) {
    std::fprintf(stderr, "usage: window_probe launch NAME_PREFIX RRGGBB -- COMMAND [ARGS...]\n"
                         "       window_probe pixel WINDOW_ID\n");
    return 2;
  }
  const std::string prefix = argv[2];
  const long colour = std::strtol(argv[3], nullptr, 16);

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[5], argv + 5);
    _exit(127);
  }

  double window_ms = -1, title_ms = -1, frame_ms = -1;
  Window w = 0;
  std::string first_name;
  while (ms_since(start) < 30000) {
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "window_probe: the program ended early\n");
      return 1;
    }
    if (!w) {
      w = find_viewable(dpy, prefix);
      if (w) {
        window_ms = ms_since(start);
        first_name = window_name(dpy, w);
      }
    }
    if (w && title_ms < 0 && window_name(dpy, w) != first_name) title_ms = ms_since(start);
    if (w && probe_pixel(dpy, w) == colour) {
      frame_ms = ms_since(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Ask politely, then insist: a program stuck waiting for its sound may not listen.
  kill(child, SIGTERM);
  for (int i = 0; i < 200 && waitpid(child, nullptr, WNOHANG) != child; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (i == 199) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  if (frame_ms < 0) {
    std::fprintf(stderr, "window_probe: no frame of that colour within 30 s\n");
    return 1;
  }
  // The start on the monotonic clock, against which a program's own timestamps are read.
  const long long start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
  std::printf("window_ms %.1f\ntitle_ms %.1f\nframe_ms %.1f\nstart_ns %lld\n", window_ms, title_ms, frame_ms,
              start_ns);
  return 0;
}
