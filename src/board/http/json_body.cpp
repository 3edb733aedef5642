/*
 * Reads request bodies into JSON objects and writes answers as JSON text. ParseBody measures the
 * nesting before it parses, and every failure on the reading side is thrown as Refused with words
 * for the client.
 */
#include "board/http/json_body.h"

#include "board/verify/verify.h"

namespace naj::board {

namespace {

// How deep the arrays and objects of `body` go, outside its strings; stops counting past `limit`.
int Depth(std::string_view body, int limit) {
    // A quote inside a string ends it unless a backslash came just before, so brackets in text are
    // not counted. Surplus closing brackets can take `depth` below zero and hide later nesting,
    // but the parser stops with an error at the first of them.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

nlohmann::json ParseBody(std::string_view body) {
    if (Depth(body, kDeepestBody) > kDeepestBody)
        throw Refused("the body nests deeper than " + std::to_string(kDeepestBody) + " levels");
    // With exceptions off, a syntax error or bad UTF-8 comes back as a discarded value, which the
    // next check turns into a Refused.
    nlohmann::json j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) throw Refused("the body is not JSON (or not UTF-8)");
    if (!j.is_object()) throw Refused("the body must be a JSON object");
    return j;
}

std::string TextField(const nlohmann::json& body, const char* name) {
    const auto it = body.find(name);
    // A null counts as missing, not as a wrong type.
    if (it == body.end() || it->is_null()) throw Refused(std::string(name) + " is missing");
    if (!it->is_string()) throw Refused(std::string(name) + " must be text");
    return it->get<std::string>();
}

std::string JsonText(const nlohmann::json& value) {
    const std::string text =
        value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    // These bytes stand only inside strings in JSON, where an escape means the same.
    for (char c : text) {
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else
            out += c;
    }
    return out;
}

std::string ErrorBody(const std::string& words) {
    nlohmann::json j;
    j["error"] = words;
    return JsonText(j);
}

}  // namespace naj::board
