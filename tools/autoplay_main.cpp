// Writes a demo by letting the autoplayer play the game: najcas_autoplay [options] > FILE
//   --start TICK  --games N  --max-ticks T  --random P  --seed S  --no-dodge
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replay/demo_text.h"
#include "support/autoplay.h"
#include "support/run_program.h"

// Fills a plan from the options, plays it through, and only then prints the whole demo to stdout.
// Options left out keep the plan's defaults; a repeated one takes its last value. An unknown
// option or missing value exits with status 2 before play starts.
int main(int argc, char** argv) {
    naj::AutoplayPlan plan;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "najcas_autoplay: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            // Moves the loop's own index, so the value is not then read as an option.
            return argv[++i];
        };
        if (a == "--start") {
            plan.startTick = std::atoll(next());
        } else if (a == "--games") {
            plan.games = std::atoi(next());
        } else if (a == "--max-ticks") {
            plan.maxTicks = std::atoll(next());
        } else if (a == "--random") {
            plan.randomKeysPerFrame = std::atof(next());
        } else if (a == "--seed") {
            // Parsed as 64 bits, then reduced modulo 2^32: 4294967295 is kept, 4294967296 becomes
            // 0.
            plan.seed = static_cast<uint32_t>(std::atoll(next()));
        } else if (a == "--no-dodge") {
            plan.dodge = false;
        } else {
            std::fprintf(stderr, "najcas_autoplay: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    naj::testing::ScratchDir scratch;
    const naj::Demo demo = naj::Autoplay(plan, scratch.path() + "/NAJ.CAS");
    // Messages go to stderr, so a redirected stdout holds just the demo.
    std::fputs(naj::FormatDemo(demo).c_str(), stdout);
    return 0;
}
