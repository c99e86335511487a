// Input as messages and the text for people show it: escaped as the JSON
// output escapes it, so that no byte of the input reaches a terminal as a
// control character, and cut short where it is long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

// The characters of `text` as utf8_text reads them (a well-formed UTF-8
// sequence is its character, every other byte the Latin-1 character of its
// code), written as the JSON output writes them in a string: the quote and
// the backslash after a backslash, a line feed and a tab as \n and \t, and
// the other control characters (below U+0020, U+007F to U+009F) as \u00XX.
// Every other character is written as itself, in UTF-8.
std::string escaped_text(std::string_view text);

// How many characters of its input a message quotes at most.
inline constexpr std::size_t kQuotedCharacters = 80;

// `text` in single quotes for a message, escaped as escaped_text: "'5.4x'".
// Of a text longer than kQuotedCharacters characters only the first are
// quoted, followed by the count of all: "'0.0000...0000'... (335 characters)".
std::string quoted(std::string_view text);

}  // namespace korvex
