/*
 * Starts the najcas binary as a child process, waits for it, and gathers what it left on disk into
 * a RunResult. RunDemo prepares a scratch folder and the arguments, hands them to RunBinary, then
 * parses the trace. RunResult's methods filter that trace, or read the shots and the record from
 * the folder when asked, so it must still exist then.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace naj::testing {

namespace {

// A flat JSON object of numbers and strings, as the trace writes it.
TraceLine ParseLine(const std::string& line) {
    TraceLine t;
    // Starts past the opening brace; the helpers below share `i` and move it forward.
    size_t i = 1;
    auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
    };
    auto readString = [&] {
        std::string s;
        ++i;  // opening quote
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\') {
                ++i;
                if (line[i] == 'u') {
                    s += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                    i += 5;
                    continue;
                }
            }
            s += line[i++];
        }
        ++i;  // closing quote
        return s;
    };
    while (i < line.size() && line[i] != '}') {
        skip();
        if (line[i] != '"') break;
        std::string key = readString();
        ++i;  // colon
        if (line[i] == '"') {
            t.fields[key] = readString();
        } else {
            // An unquoted value is kept as text up to the comma or brace: {"a":12,"b":"x"} gives
            // 12 for a and x for b.
            size_t end = line.find_first_of(",}", i);
            t.fields[key] = line.substr(i, end - i);
            i = end;
        }
    }
    return t;
}

}  // namespace

std::vector<TraceLine> ReadTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(ParseLine(line));
    }
    return lines;
}

std::vector<TraceLine> RunResult::frames() const {
    std::vector<TraceLine> lines;
    for (const auto& t : trace)
        if (t.has("result")) lines.push_back(t);
    return lines;
}

std::vector<TraceLine> RunResult::events(const std::string& event) const {
    std::vector<TraceLine> lines;
    for (const auto& t : trace)
        if (t.has("event") && t.at("event") == event) lines.push_back(t);
    return lines;
}

// Tick 42 is read from tick-000042.png.
PngImage RunResult::Shot(int64_t tick) const {
    char name[32];
    std::snprintf(name, sizeof name, "/tick-%06lld.png", static_cast<long long>(tick));
    return ReadPng(dir + name);
}

std::optional<std::string> RunResult::Record() const {
    const std::string path = dir + "/NAJ.CAS";
    if (!std::filesystem::exists(path)) return std::nullopt;
    return ReadFile(path);
}

RunResult RunBinary(const std::vector<std::string>& args, const std::string& dir) {
    RunResult r;
    r.dir = dir;
    const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order, so both outputs are opened from the test's own directory before
    // the child changes to `dir`; a relative `dir` would not resolve after that.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<std::string> all = {NAJCAS_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers go into the strings of `all`, which must stay unchanged until the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, NAJCAS_BINARY, &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " NAJCAS_BINARY);
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A program ended by SIGABRT, signal 6, gives 134.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

RunResult RunDemo(const std::string& demo, const std::vector<std::string>& args,
                  const std::optional<std::string>& record) {
    auto scratch = std::make_shared<ScratchDir>();
    const std::string dir = scratch->path();
    { std::ofstream(dir + "/demo.txt", std::ios::binary) << demo; }
    std::vector<std::string> all = {"--play",      "demo.txt", "--headless", "--trace",
                                    "trace.jsonl", "--shots",  "."};
    // If `args` names a record file, `record` is not written and no second --record-file is
    // passed.
    bool namesRecord = false;
    for (const auto& a : args) namesRecord = namesRecord || a == "--record-file";
    if (!namesRecord) {
        all.push_back("--record-file");
        all.push_back("NAJ.CAS");
        if (record) std::ofstream(dir + "/NAJ.CAS", std::ios::binary) << *record;
    }
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = RunBinary(all, dir);
    // Shared with the result, so the folder outlives this call and Shot and Record can read it
    // later.
    r.scratch = scratch;
    r.trace = ReadTrace(dir + "/trace.jsonl");
    return r;
}

}  // namespace naj::testing
