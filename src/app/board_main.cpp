// najcas-board: the world board. Takes sessions, plays each headless, and ranks what the game
// says (docs/board.md).
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/user_folders.h"
#include "board/http/board_options.h"
#include "board/http/server.h"
#include "board/store/store.h"
#include "board/verify/verify.h"

namespace {

using naj::board::BoardOptions;

// The game's site when it is installed beside the program: site/ there, or share/najcas/site
// in the prefix.
std::string SiteBeside() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto dir = self.parent_path();
    for (const auto& candidate : {dir / "site", dir.parent_path() / "share" / "najcas" / "site"})
        if (std::filesystem::is_regular_file(candidate / "index.html", ec)) return candidate;
    return {};
}

// sqlite: board.sqlite in the user's data folder, which is made when missing.
std::string DefaultDb(std::string& error) {
    const auto folder = naj::UserDataFolder();
    if (!folder) {
        error = "no data folder (set HOME or XDG_DATA_HOME), so no default database: give --db";
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) {
        error = *folder + ": cannot create folder: " + ec.message();
        return {};
    }
    return "sqlite:" + *folder + "/board.sqlite";
}

int Run(const BoardOptions& given) {
    BoardOptions o = given;
    std::string error;
    if (o.db.empty()) o.db = DefaultDb(error);
    if (o.db.empty()) {
        std::fprintf(stderr, "najcas-board: %s\n", error.c_str());
        return 1;
    }
    if (!o.siteGiven) o.server.site = SiteBeside();
    if (o.siteGiven && !std::filesystem::is_directory(o.server.site)) {
        std::fprintf(stderr, "najcas-board: --site %s: not a folder\n", o.server.site.c_str());
        return 2;
    }
    // Enough connections for every worker's run and the readers beside them.
    const size_t connections = std::min<size_t>(32, 2 * o.server.workers + 4);
    auto store = naj::board::OpenStore(o.db, connections, error);
    if (!store) {
        std::fprintf(stderr, "najcas-board: %s\n", error.c_str());
        return 2;
    }
    try {
        store->Migrate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "najcas-board: %s: %s\n", o.db.c_str(), e.what());
        return 1;
    }

    // SIGINT and SIGTERM stop the server; the threads made after this do not take them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    naj::board::BoardServer server(o.server, *store);
    if (!server.Listen(error)) {
        std::fprintf(stderr, "najcas-board: %s\n", error.c_str());
        return 1;
    }
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.Stop();
    });
    std::printf("najcas-board: listening on %s:%d, %s database, %zu workers%s%s\n",
                o.server.host.c_str(), server.port(), store->engine().c_str(), o.server.workers,
                o.server.site.empty() ? "" : ", site ", o.server.site.c_str());
    std::fflush(stdout);
    server.Serve();  // until the stopper has stopped it
    stopper.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Many threads, each with a heap of its own, would each keep the memory of the largest body
    // it has read: a few heaps serve them all.
    mallopt(M_ARENA_MAX, 2);
    BoardOptions o;
    try {
        o = naj::board::ParseBoardOptions(std::vector<std::string>(argv + 1, argv + argc),
                                          std::thread::hardware_concurrency());
    } catch (const naj::board::Refused& e) {
        std::fprintf(stderr, "najcas-board: %s\n%s", e.what(), naj::board::kBoardUsage);
        return 2;
    }
    if (o.help) {
        std::printf("%s", naj::board::kBoardUsage);
        return 0;
    }
    if (o.version) {
        std::printf("najcas-board %s\n", NAJCAS_VERSION);
        return 0;
    }
    return Run(o);
}
