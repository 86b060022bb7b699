#pragma once
// Reading JSON text from files a user hands us. The parser itself keeps its nesting on the heap,
// but every tree walk afterwards (copies, comparisons, printing) recurses, so a file nested
// deeper than any model needs is refused while it is parsed, before a tree exists.

#include <istream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace nam
{
// Deepest nesting of objects and arrays accepted in a file; real captures stay below twenty.
constexpr int kMaxJsonNesting = 256;

class JsonTooDeepError : public std::runtime_error
{
public:
    JsonTooDeepError();
};

// Parses one JSON value (comments are not JSON). With whole_input, text after the value is a
// parse error; without, it is left unread. Throws nlohmann's parse_error for text that is not
// JSON and JsonTooDeepError past kMaxJsonNesting levels.
nlohmann::json parse_json_bounded(std::istream& stream, bool whole_input);
nlohmann::json parse_json_bounded(const std::string& text);
} // namespace nam
