// How fast one worker of the board verifies a session: the demo read, made canonical and
// hashed, then played headless to its end, as POST /api/runs does. Prints the frames of play a
// second over several rounds.
//   najcas_board_verify_bench DEMO [ROUNDS]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "board/verify/verify.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: najcas_board_verify_bench DEMO [ROUNDS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = 1e9;
    naj::board::Scores scores;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto session = naj::board::ReadSentSession(text.str());
        scores = naj::board::PlaySession(session);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        best = std::min(best, took.count());
    }
    std::printf(
        "verify: %lld frames (%lld ticks, %.1f s of play) in %.4f s: %.0f frames/s, "
        "longest game %s\n",
        static_cast<long long>(scores.frames), static_cast<long long>(scores.ticks),
        static_cast<double>(scores.nanos) / 1e9, best, static_cast<double>(scores.frames) / best,
        naj::board::TimeText(scores.best).c_str());
    return 0;
}
