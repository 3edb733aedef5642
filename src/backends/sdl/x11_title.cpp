// Kept apart from the rest of the back end: the X library's headers define names such as None.
#include "backends/sdl/x11_title.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace naj {

// Writes the title's bytes into two properties of the window, over the display connection SDL
// holds; where the window info, the library or a symbol cannot be had, it returns with both
// untouched.
void SetX11Title(SDL_Window* window, const std::string& title) {
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    // SDL reads this version to know the struct's layout, so it must be set before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // RTLD_NOLOAD gives a handle only if the library is already in the process; the first result,
    // even null, is kept for later calls.
    static void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty =
        int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    using Flush = int (*)(Display*);
    const auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    const auto change = reinterpret_cast<ChangeProperty>(dlsym(x11, "XChangeProperty"));
    const auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    if (!intern || !change || !flush) return;
    Display* display = info.info.x11.display;
    const Atom utf8 = intern(display, "UTF8_STRING", False);
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        // Format 8 counts the length in bytes, not characters: "Č" adds 2.
        change(display, info.info.x11.window, intern(display, property, False), utf8, 8,
               PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
               static_cast<int>(title.size()));
    }
    // Xlib buffers requests, so without this the new title could wait unsent.
    flush(display);
#else
    (void)window;
    (void)title;
#endif
}

}  // namespace naj
