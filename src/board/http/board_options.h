// The command line of najcas-board:
//   najcas-board [--listen HOST:PORT] [--db URL] [--site DIR] [--workers N] [--queue N]
//                [--posts-per-minute N] [--reads-per-minute N]
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/http/server.h"

namespace naj::board {

struct BoardOptions {
    ServerConfig server;
    std::string db;  // empty: the default the program chooses
    bool siteGiven = false;
    bool help = false;
    bool version = false;
};

// The options, with `workers` defaulting to the machine's cores; a Refused with the words for
// a bad one.
BoardOptions ParseBoardOptions(const std::vector<std::string>& args, size_t cores);
// "HOST:PORT", "[v6]:PORT" or ":PORT" (every address); false for anything else.
bool ParseListen(const std::string& text, std::string& host, int& port);

extern const char* const kBoardUsage;

}  // namespace naj::board
