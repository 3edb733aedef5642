// What the program asks of a board (docs/board.md, the API): a ticket when a session starts, a
// recorded session put on the board, a run's demo to watch. Each refusal of the board is told in
// plain words with the way on; each is a BoardFailure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/client/board_client.h"

namespace naj::board {

// The largest run a board takes (its body, with the name, the key and the demo as JSON).
inline constexpr size_t kMaxRunBody = size_t{1} << 20;

// POST api/tickets: the ticket to keep with the session being recorded.
std::string AskTicket(const BoardClient& board);

// The comment line a recorded session keeps its ticket in ("board ticket TICKET for ADDRESS"),
// and the ticket the demo's text holds for `address`; nullopt when it holds none for it (then
// `other` is the address of a ticket it holds for another board, if any).
std::string TicketComment(const std::string& ticket, const BoardAddress& address);
std::optional<std::string> TicketInDemo(std::string_view demoText, const BoardAddress& address,
                                        std::string* other = nullptr);

struct PlacedRun {
    bool already = false;  // the same session was on the board before (200, not 201)
    int64_t id = 0;
    std::string name;
    int64_t tenths = 0;
    std::string time;  // M:SS.S, as the game shows it
    bool live = false;
    int64_t rank = 0;
    std::optional<std::string> daily;  // the day of the run it belongs to
    std::optional<int64_t> dailyRank;
};

// POST api/runs.
PlacedRun SendRun(const BoardClient& board, const std::string& name, const std::string& key,
                  const std::string& demoText, const std::optional<std::string>& ticket);

struct BoardRun {
    int64_t id = 0;
    std::string name;
    std::string time;
    std::optional<std::string> daily;
    std::string demo;
};

// GET api/runs/ID.
BoardRun FetchRun(const BoardClient& board, const std::string& id);

}  // namespace naj::board
