// The entry of the window module: the program loads najcas-window.so and calls this.
#include "platform/sdl/sdl_backend.h"

extern "C" naj::Backend* najcas_open_window(const naj::SdlOptions& options, std::string& error) {
    return naj::SdlBackend::Create(options, error).release();
}

// The entry must have the type the program casts it to.
static_assert(std::is_same_v<decltype(&najcas_open_window), naj::OpenWindowFunction>);
