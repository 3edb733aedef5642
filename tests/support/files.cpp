/*
 * Makes and removes the tests' scratch folders, and reads and writes whole files as raw bytes,
 * with no newline translation.
 */
#include "support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace naj::testing {

ScratchDir::ScratchDir() : ScratchDir("najcas-test") {}

ScratchDir::ScratchDir(const std::string& name) {
    // mkdtemp writes its random letters over the six X's in place, so `tmpl` holds the real name
    // afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    if (std::getenv("NAJCAS_KEEP_TEST_DIRS")) return;
    // With an error_code, remove_all reports a failure instead of throwing, as a destructor must
    // not.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> FileBytes(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return ReadFile(path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace naj::testing
