// Looks at and works the program's window on an X display, for the window test:
//   window_probe wait TITLE                 until a mapped window named TITLE exists; prints
//                                           "WxH min WxH max set|none"
//   window_probe screenshot TITLE FILE.png  the window's pixels as a PNG
//   window_probe count TITLE RRGGBB          how many of the window's pixels have this colour
//   window_probe click TITLE X Y            a left click at X,Y in the window
//   window_probe type TITLE TEXT            focuses the window, selects all of the focused
//                                           field, then the text's keys and Return
//   window_probe key TITLE KEYSYM           focuses the window, then one press of the key
//                                           (an X keysym name: F1, f, Escape)
//   window_probe wait-count TITLE RRGGBB N MS
//                                           until N of the window's pixels have this colour
//   window_probe wait-pixel TITLE X Y [!]RRGGBB MS
//                                           until the pixel at X,Y has (! not) this colour;
//                                           both print the milliseconds waited and end with
//                                           3 when MS passed first
//   window_probe wait-popup TITLE MS        until a list or menu is open over the windows (a
//                                           mapped override-redirect window); prints the
//                                           milliseconds waited, ends with 3 when MS passed
//   window_probe close TITLE                asks the window to close, as a window manager does
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string name_of(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string text(name);
        XFree(name);
        return text;
    }
    return {};
}

Window find_window(Display* display, const std::string& title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && name_of(display, children[i]) == title) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

// Waits without a deadline: the test's own timeout ends a run that never gets there.
Window wait_for_window(Display* display, const std::string& title) {
    for (;;) {
        if (Window window = find_window(display, title)) {
            return window;
        }
        usleep(50 * 1000);
    }
}

// The window's pixels, three bytes each; empty when there is no image of it.
std::vector<guchar> pixels_of(Display* display, Window window, int& width, int& height) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "no image of the window\n");
        return {};
    }
    width = attributes.width;
    height = attributes.height;
    std::vector<guchar> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            guchar* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = static_cast<guchar>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<guchar>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<guchar>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return rgb;
}

int count_colour(Display* display, Window window, const char* hex) {
    int width = 0, height = 0;
    const auto rgb = pixels_of(display, window, width, height);
    const unsigned long colour = std::strtoul(hex, nullptr, 16);
    const guchar want[3] = {static_cast<guchar>(colour >> 16), static_cast<guchar>(colour >> 8),
                            static_cast<guchar>(colour)};
    long count = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        count += rgb[i] == want[0] && rgb[i + 1] == want[1] && rgb[i + 2] == want[2];
    }
    std::printf("%ld\n", count);
    return rgb.empty() ? 1 : 0;
}

int screenshot(Display* display, Window window, const char* file) {
    int width = 0, height = 0;
    auto rgb = pixels_of(display, window, width, height);
    if (rgb.empty()) {
        return 1;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width,
                                                 height, width * 3, nullptr, nullptr);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, file, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::fprintf(stderr, "can't save %s: %s\n", file, error ? error->message : "?");
        return 1;
    }
    return 0;
}

void click(Display* display, Window window, int x, int y) {
    int root_x = 0, root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y,
                          &child);
    XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void press(Display* display, KeySym symbol, bool shift) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
    if (shift) {
        XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift) {
        XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
    }
    XSync(display, False);
}

void press_with_control(Display* display, KeySym symbol) {
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    press(display, symbol, false);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
}

// Typing replaces what the field holds, so a retry never adds to an earlier attempt.
void type(Display* display, Window window, const std::string& text) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    press_with_control(display, XK_a);
    for (const char c : text) {
        const char name[2] = {c, 0};
        KeySym symbol = c == ' '   ? XK_space
                        : c == '/' ? XK_slash
                        : c == '@' ? XK_at
                                   : XStringToKeysym(name);
        // '@' needs Shift on the default keyboard map of the test display.
        press(display, symbol, c == '@');
    }
    press(display, XK_Return, false);
}

std::uint32_t colour_of(const char* hex) {
    return static_cast<std::uint32_t>(std::strtoul(hex, nullptr, 16));
}

std::uint32_t rgb_at(const std::vector<guchar>& rgb, std::size_t index) {
    return (std::uint32_t{rgb[index]} << 16) | (std::uint32_t{rgb[index + 1]} << 8) |
           rgb[index + 2];
}

// Looks at the window every 10 ms until `met` holds or `timeout_ms` have passed; prints the
// milliseconds waited. One process for the whole wait, so the figure is the window's, not the
// time it takes to start a probe.
template <typename Met>
int wait_until(Display* display, Window window, long timeout_ms, Met met) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int width = 0, height = 0;
        const auto rgb = pixels_of(display, window, width, height);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (!rgb.empty() && met(rgb, width, height)) {
            std::printf("%ld\n", static_cast<long>(waited));
            return 0;
        }
        if (waited >= timeout_ms) {
            std::printf("%ld\n", static_cast<long>(waited));
            return 3;
        }
        usleep(10 * 1000);
    }
}

int wait_for_count(Display* display, Window window, const char* hex, long least, long timeout_ms) {
    const std::uint32_t want = colour_of(hex);
    return wait_until(display, window, timeout_ms, [&](const auto& rgb, int, int) {
        long count = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            count += rgb_at(rgb, i) == want;
        }
        return count >= least;
    });
}

// `hex` with a leading '!' waits for any other colour.
int wait_for_pixel(Display* display, Window window, int x, int y, const char* hex,
                   long timeout_ms) {
    const bool other = hex[0] == '!';
    const std::uint32_t want = colour_of(hex + (other ? 1 : 0));
    return wait_until(display, window, timeout_ms, [&](const auto& rgb, int width, int height) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return false;
        }
        const bool same = rgb_at(rgb, (static_cast<std::size_t>(y) * width + x) * 3) == want;
        return same != other;
    });
}

int press_key(Display* display, Window window, const char* name) {
    const KeySym symbol = XStringToKeysym(name);
    if (symbol == NoSymbol) {
        std::fprintf(stderr, "no key %s\n", name);
        return 2;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    press(display, symbol, false);
    return 0;
}

int open_popups(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    int popups = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.override_redirect) {
                ++popups;
            }
        }
        XFree(children);
    }
    return popups;
}

int wait_for_popup(Display* display, long timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (open_popups(display) > 0) {
            std::printf("%ld\n", static_cast<long>(waited));
            return 0;
        }
        if (waited >= timeout_ms) {
            std::printf("%ld\n", static_cast<long>(waited));
            return 3;
        }
        usleep(10 * 1000);
    }
}

void close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

// A window can go away between listing and looking at it; that is no failure of the probe.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: window_probe "
                     "wait|screenshot|count|wait-count|wait-pixel|wait-popup|click|type|key|close "
                     "...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    const std::string command = argv[1];
    int status = 0;
    const Window window = wait_for_window(display, argv[2]);
    if (command == "type" && argc == 4) {
        type(display, window, argv[3]);
    } else if (command == "wait") {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(display, window, &hints, &supplied);
        const bool has_min = (hints.flags & PMinSize) != 0;
        const bool has_max = (hints.flags & PMaxSize) != 0;
        std::printf("%dx%d min %dx%d max %s\n", attributes.width, attributes.height,
                    has_min ? hints.min_width : 0, has_min ? hints.min_height : 0,
                    has_max ? "set" : "none");
    } else if (command == "screenshot" && argc == 4) {
        status = screenshot(display, window, argv[3]);
    } else if (command == "count" && argc == 4) {
        status = count_colour(display, window, argv[3]);
    } else if (command == "click" && argc == 5) {
        click(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (command == "key" && argc == 4) {
        status = press_key(display, window, argv[3]);
    } else if (command == "wait-count" && argc == 6) {
        status = wait_for_count(display, window, argv[3], std::atol(argv[4]), std::atol(argv[5]));
    } else if (command == "wait-pixel" && argc == 7) {
        status = wait_for_pixel(display, window, std::atoi(argv[3]), std::atoi(argv[4]), argv[5],
                                std::atol(argv[6]));
    } else if (command == "wait-popup" && argc == 4) {
        status = wait_for_popup(display, std::atol(argv[3]));
    } else if (command == "close") {
        close_window(display, window);
    } else {
        std::fprintf(stderr, "unknown command %s\n", argv[1]);
        status = 2;
    }
    XCloseDisplay(display);
    return status;
}
