// The command line's side of the world board: the ticket a recorded session keeps, --submit and
// --watch. Only these reach the network, and only when the player asks for a board; the game
// itself never calls out. A build without the board's client refuses --submit and --watch and
// records without a ticket.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/options.h"

namespace naj {

// The comment line for a session recorded with a board's address set: its ticket, asked for
// now, as the session starts. Nullopt when there is no address, or no ticket to be had; then a
// note says why through `note`, and the session plays and records as ever.
std::optional<std::string> RecordingTicketComment(
    const Options& o, const std::function<void(const std::string&)>& note);

// --submit FILE --name NAME: sends the session and prints its score and ranks. The exit status:
// 0 when it is on the board; a refusal of the options or the file is a Refusal (status 2), one of
// the board or of the network a PlatformError (status 1).
int SubmitSession(const Options& o);

// --watch ID: the run's demo, as its text and the name its messages give it.
struct WatchedRun {
    std::string name;
    std::string text;
};
WatchedRun FetchWatchedRun(const Options& o);

// The key this machine sends with its runs to the board at `address`: made once from the
// system's random source and kept in the user's data folder (board-keys/, mode 0600), never
// printed. Made on first use; `made` tells whether it was made now.
std::string BoardKey(const std::string& address, bool* made = nullptr);

}  // namespace naj
