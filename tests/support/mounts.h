// File systems a test mounts: a small one that fills up, a folder seen under a second name. They
// are made in a mount namespace of the test process's own, which the programs it runs share, so
// they go when the process ends however it ends. Only root may make them; elsewhere why() says
// why not, and the test skips the cases that need them.
#pragma once

#include <string>
#include <vector>

namespace naj::testing {

class Mounts {
  public:
    Mounts() = default;
    ~Mounts();  // everything mounted is unmounted, the last first
    Mounts(const Mounts&) = delete;
    Mounts& operator=(const Mounts&) = delete;

    // A file system of `bytes` at the folder `at`: a disk that is full once it holds that much.
    bool Small(const std::string& at, long bytes);
    // The folder `from` seen also at the folder `at`.
    bool Bind(const std::string& from, const std::string& at);
    const std::string& why() const { return why_; }

  private:
    bool Mount(const std::string& source, const std::string& at, const char* type,
               unsigned long flags, const std::string& data);

    std::vector<std::string> mounted_;
    std::string why_;
};

}  // namespace naj::testing
