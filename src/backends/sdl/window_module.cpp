// The entry of the window module: the program loads najcas-window.so and calls this.
#include <exception>

#include "backends/sdl/sdl_backend.h"

// A window that cannot be opened is null with its reason, whatever stopped it: no exception
// leaves the module by its C entry.
extern "C" __attribute__((visibility("default"))) naj::Backend* najcas_open_window(
    const naj::SdlOptions& options, std::string& error) {
    try {
        return naj::SdlBackend::Create(options, error).release();
    } catch (const std::exception& e) {
        error = std::string("cannot open a window: ") + e.what();
        return nullptr;
    }
}

// The entry must have the type the program casts it to.
static_assert(std::is_same_v<decltype(&najcas_open_window), naj::OpenWindowFunction>);
