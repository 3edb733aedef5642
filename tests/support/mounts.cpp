/*
 * Mounts file systems for a test and takes them down again. Before the first mount the process
 * moves into its own mount namespace; each success is remembered for the destructor, and a failure
 * leaves its reason in `why_`.
 */
#include "support/mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace naj::testing {

namespace {

// The process's own mount namespace, made once; mounts made there propagate nowhere.
bool OwnNamespace(std::string& why) {
    // The initialiser runs once; a failure is kept and given to every later call.
    static std::string failure = [] {
        if (::geteuid() != 0) return std::string("mounts need root");
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        // A new namespace keeps the old one's propagation settings, so without this a mount could
        // show outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        return std::string();
    }();
    why = failure;
    return failure.empty();
}

}  // namespace

Mounts::~Mounts() {
    // A mount made inside an earlier one must go before it; MNT_DETACH works even on one still in
    // use.
    for (auto at = mounted_.rbegin(); at != mounted_.rend(); ++at)
        ::umount2(at->c_str(), MNT_DETACH);
}

bool Mounts::Mount(const std::string& source, const std::string& at, const char* type,
                   unsigned long flags, const std::string& data) {
    if (!OwnNamespace(why_)) return false;
    if (::mount(source.c_str(), at.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) !=
        0) {
        why_ = "mount " + at + ": " + std::strerror(errno);
        return false;
    }
    mounted_.push_back(at);
    return true;
}

bool Mounts::Small(const std::string& at, long bytes) {
    return Mount("najcas-test", at, "tmpfs", 0, "size=" + std::to_string(bytes));
}

bool Mounts::Bind(const std::string& from, const std::string& at) {
    return Mount(from, at, nullptr, MS_BIND, "");
}

}  // namespace naj::testing
