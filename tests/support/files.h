// Files for the tests: a scratch folder of their own, whole-file reads and writes.
#pragma once

#include <optional>
#include <string>

namespace naj::testing {

// A fresh folder under the system's temporary folder, removed with all it holds when the object
// goes (kept when NAJCAS_KEEP_TEST_DIRS is set, to look at what a failed test left).
class ScratchDir {
  public:
    ScratchDir();  // named najcas-test-...
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The bytes of `path` (empty when it cannot be read).
std::string ReadFile(const std::string& path);
// The bytes of `path`, or nullopt when there is no such file.
std::optional<std::string> FileBytes(const std::string& path);
// Makes `path` hold exactly `bytes`.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace naj::testing
