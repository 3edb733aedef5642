#include "backends/web/fast_backend.h"

#include "backends/web/page.h"

namespace naj::web {

namespace {
constexpr double kBreathMillis = 50;
}  // namespace

void FastBackend::WaitUntil(int64_t deadline) {
    clock_.WaitUntil(deadline);
    // The page's clock is read only now and then: it costs more than a frame.
    if (++waits_ % 64 != 0) return;
    const double now = PageNow();
    if (now < nextBreath_) return;
    if (surface_ && unshown_) ShowPicture(*surface_, edge_);
    unshown_ = false;
    Yield(0);
    nextBreath_ = PageNow() + kBreathMillis;
}

void FastBackend::Present(const ScreenSurface& surface, bool changed) {
    surface_ = &surface;
    unshown_ = unshown_ || changed;
}

void FastBackend::Finish(int /*status*/, int64_t /*tick*/) {
    if (surface_) ShowPicture(*surface_, edge_);
}

}  // namespace naj::web
