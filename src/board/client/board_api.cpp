/*
 * Puts three requests to a board (a ticket, a recorded run, a stored run) and turns each answer
 * into plain values or a BoardFailure. Each request goes through BoardClient, which throws by
 * itself when no usable answer came; here the status is judged first, and only an accepted one has
 * its body parsed as JSON and its fields taken out by kind. The board's text meant for display
 * passes through Printable on the way, while a demo is kept byte for byte. A ticket travels from
 * AskTicket through TicketComment into the demo's text, and TicketInDemo finds it again for
 * SendRun. No state is kept between calls.
 */
#include "board/client/board_api.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace naj::board {

namespace {

using Json = nlohmann::json;

// With the demo's comment mark and the final space, as TicketInDemo looks for it. TicketComment
// leaves out the first two characters, so whoever writes its line into a demo has to put "# "
// before it, or the ticket is not found again.
constexpr char kTicketWords[] = "# board ticket ";

// Text of the board's that the program prints: one line, every control character (C0, DEL and
// C1, which JSON's UTF-8 writes as 0xC2 0x80..0x9F) a space, so that no answer can move the
// terminal's cursor or write over what it shows.
std::string Printable(std::string text) {
    // The size is read anew in each round because the two-byte case shortens the text.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            // A byte from 0x80 up is left alone unless it belongs to a C1 pair, so other UTF-8
            // characters survive.
            text[i] = ' ';
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
            // The mask 0xe0 keeps the top three bits, so 0x80 to 0x9F match and 0xA0 does not: C2
            // 9B becomes one space, C2 A0 stays. The loop then steps past the new space.
            text.replace(i, 2, " ");
        }
    }
    return text;
}

// The board's own words of a refusal ({"error": ...}).
std::string ErrorText(const BoardAnswer& answer) {
    // With exceptions off, a body that is not JSON gives a discarded value, which is no object, so
    // an HTML error page ends as an empty string.
    const Json body = Json::parse(answer.body, nullptr, false);
    // `contains` has to come first: on a const Json, operator[] with a missing key is undefined.
    if (body.is_object() && body.contains("error") && body["error"].is_string())
        return body["error"].get<std::string>();
    return "";
}

// The longest of the board's words a report repeats.
constexpr size_t kMaxWords = 300;

// The same as a report shows outside text: one line (each control byte a space), at most
// kMaxWords bytes, not cutting a character.
std::string WordsOf(const BoardAnswer& answer) {
    // Cleaned before it is measured, since cleaning can shorten it.
    std::string text = Printable(ErrorText(answer));
    if (text.size() > kMaxWords) {
        // Steps back while the first byte to be dropped continues a character. With a three-byte
        // character at bytes 299 to 301, text[300] is a continuation and text[299] is not, so the
        // cut falls at 299 and the whole character goes.
        size_t cut = kMaxWords;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
        // The dots come after the cut, so 300 bytes of words become 303.
        text = text.substr(0, cut) + "...";
    }
    return text;
}

// Only a plain count of seconds is repeated: "120" gives "in 120 s". An absent header, a date or
// more than nine digits gives "later", so the header's own text reaches a report only as digits.
std::string RetryAfter(const BoardAnswer& answer) {
    const std::string after = answer.header("retry-after");
    if (after.empty() || after.size() > 9 ||
        after.find_first_not_of("0123456789") != std::string::npos)
        return "later";
    return "in " + after + " s";
}

// A refusal the program has no words of its own for: the status and the board's words.
[[noreturn]] void Unexpected(const BoardClient& board, const BoardAnswer& answer,
                             const std::string& asking) {
    // Does not return, so callers go on below it with an accepted status only. A caller with a
    // better explanation for a status must test for it before calling, as FetchRun does for 404.
    const std::string words = WordsOf(answer);
    if (answer.status == 404)
        throw BoardFailure(board.Named() + ": no board's API there (" + asking +
                           " answered 404); is the address right?");
    if (answer.status == 429 || answer.status == 503)
        throw BoardFailure(
            board.Named() + ": " +
            (answer.status == 429 ? "too many requests from this address" : "the board is busy") +
            "; try again " + RetryAfter(answer));
    throw BoardFailure(board.Named() + ": " + asking + " answered " +
                       std::to_string(answer.status) + (words.empty() ? "" : ": " + words));
}

// A body that does not parse and one that is an array or a bare value fail the same way, so Field
// and Optional can count on an object. `asking` serves only to name the request in the report.
Json JsonOf(const BoardClient& board, const BoardAnswer& answer, const std::string& asking) {
    Json body = Json::parse(answer.body, nullptr, false);
    if (!body.is_object())
        throw BoardFailure(board.Named() + ": the answer to " + asking +
                           " is not a board's (not a JSON object)");
    return body;
}

// `at` throws for a missing name and `get` for a wrong kind; both derive from Json::exception, so
// either becomes the same BoardFailure.
template <class T>
T Field(const BoardClient& board, const Json& body, const char* name, const std::string& asking) {
    try {
        return body.at(name).get<T>();
    } catch (const Json::exception&) {
        throw BoardFailure(board.Named() + ": the answer to " + asking + " is not a board's (no '" +
                           name + "' of the right kind)");
    }
}

template <class T>
std::optional<T> Optional(const BoardClient& board, const Json& body, const char* name,
                          const std::string& asking) {
    // Absent and null both mean "none"; a value of the wrong kind is still a failure, through
    // Field.
    if (!body.contains(name) || body[name].is_null()) return std::nullopt;
    return Field<T>(board, body, name, asking);
}

}  // namespace

// The ticket's characters are checked here because TicketInDemo splits its line at white space: a
// ticket with a space or a line break in it would not be read back.
std::string AskTicket(const BoardClient& board) {
    const std::string asking = "POST api/tickets";
    const BoardAnswer answer = board.Post("api/tickets", "", board.limits().ticket);
    if (answer.status != 200 && answer.status != 201) Unexpected(board, answer, asking);
    const std::string ticket =
        Field<std::string>(board, JsonOf(board, answer, asking), "ticket", asking);
    // Kept in a comment line of the demo: one word of plain characters.
    if (ticket.empty() || ticket.size() > 64 ||
        ticket.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "-_") != std::string::npos)
        throw BoardFailure(board.Named() + ": the answer to " + asking +
                           " is not a board's (its ticket is not one word of letters and digits)");
    return ticket;
}

std::string TicketComment(const std::string& ticket, const BoardAddress& address) {
    return std::string(kTicketWords + 2) + ticket + " for " + address.text();
}

// The first ticket for `address` wins. `other` is written as lines for different boards go by, so
// it holds the last of those seen and may be set even when a ticket is returned; it is untouched
// when there was none.
std::optional<std::string> TicketInDemo(std::string_view demoText, const BoardAddress& address,
                                        std::string* other) {
    std::istringstream in{std::string(demoText)};
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the '\r' of a CRLF line, which is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kTicketWords, 0) != 0) continue;
        // sizeof counts the closing null, hence the - 1.
        std::istringstream words(line.substr(sizeof kTicketWords - 1));
        std::string ticket, forWord, at, more;
        // Exactly three words are accepted; a line with fewer or more is passed over as an
        // ordinary comment.
        if (!(words >> ticket >> forWord >> at) || forWord != "for" || (words >> more)) continue;
        if (at == address.text()) return ticket;
        if (other) *other = at;
    }
    return std::nullopt;
}

PlacedRun SendRun(const BoardClient& board, const std::string& name, const std::string& key,
                  const std::string& demoText, const std::optional<std::string>& ticket) {
    Json run;
    run["name"] = name;
    run["key"] = key;
    run["demo"] = demoText;
    if (ticket) run["ticket"] = *ticket;
    // `replace` writes U+FFFD for bytes that are not UTF-8; the default handler would throw on a
    // name or demo that holds such bytes.
    const std::string body = run.dump(-1, ' ', false, Json::error_handler_t::replace);
    const std::string named = board.Named() + ": ";
    // Measured after escaping, as it will be sent. A demo of 1000000 bytes with 50000 line breaks
    // grows to 1050000, each break becoming two characters, and is over the 1048576 allowed.
    if (body.size() > kMaxRunBody)
        throw BoardFailure(named + "the session is too large for a board (" +
                           std::to_string(body.size()) + " bytes to send, " +
                           std::to_string(kMaxRunBody >> 20) +
                           " MiB at most); it was not sent, and the file is as it was");
    const std::string asking = "POST api/runs";
    const BoardAnswer answer = board.Post("api/runs", body, board.limits().send);
    const std::string words = WordsOf(answer);
    // Only 200 and 201 leave the switch; every other case throws, so the code below reads an
    // accepted run.
    switch (answer.status) {
        case 200:
        case 201:
            break;
        case 403:
            throw BoardFailure(named + "the name " + QuotedForReport(name, '\'') +
                               " is held by another player's key; choose another name with "
                               "--name");
        case 413:
            throw BoardFailure(named + "the session is too large for the board (" +
                               std::to_string(body.size()) + " bytes sent)");
        case 429:
            throw BoardFailure(named +
                               "the board takes no more runs from this address for now; "
                               "send it again " +
                               RetryAfter(answer));
        case 503:
            throw BoardFailure(named + "the board is busy; send it again " + RetryAfter(answer));
        case 400:
            throw BoardFailure(named + "the board refuses the run" +
                               (words.empty() ? "" : ": " + words));
        default:
            Unexpected(board, answer, asking);
    }
    const Json j = JsonOf(board, answer, asking);
    PlacedRun placed;
    // 201 is a run newly placed, 200 one the board already had.
    placed.already = answer.status == 200;
    placed.id = Field<int64_t>(board, j, "id", asking);
    placed.name = Printable(Field<std::string>(board, j, "name", asking));
    placed.tenths = Field<int64_t>(board, j, "tenths", asking);
    placed.time = Printable(Field<std::string>(board, j, "time", asking));
    placed.live = Field<bool>(board, j, "live", asking);
    placed.rank = Field<int64_t>(board, j, "rank", asking);
    placed.daily = Optional<std::string>(board, j, "daily", asking);
    if (placed.daily) placed.daily = Printable(*placed.daily);
    placed.dailyRank = Optional<int64_t>(board, j, "dailyRank", asking);
    return placed;
}

// `id` goes into the request path as it stands, so it must already be fit for one.
BoardRun FetchRun(const BoardClient& board, const std::string& id) {
    const std::string asking = "GET api/runs/" + id;
    const BoardAnswer answer = board.Get("api/runs/" + id);
    // A wrong address answers 404 too. Only these exact words tell a missing run from a missing
    // API, and any other 404 is left to Unexpected.
    if (answer.status == 404 && ErrorText(answer) == "there is no such run")
        throw BoardFailure(board.Named() + ": there is no run " + id + " on the board");
    if (answer.status != 200) Unexpected(board, answer, asking);
    const Json j = JsonOf(board, answer, asking);
    BoardRun run;
    run.id = Field<int64_t>(board, j, "id", asking);
    run.name = Printable(Field<std::string>(board, j, "name", asking));
    run.time = Printable(Field<std::string>(board, j, "time", asking));
    run.daily = Optional<std::string>(board, j, "daily", asking);
    // Not passed through Printable, which would turn its line breaks into spaces and ruin it as a
    // demo.
    run.demo = Field<std::string>(board, j, "demo", asking);
    return run;
}

}  // namespace naj::board
