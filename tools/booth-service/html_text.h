#pragma once

#include <string>

// The text as HTML shows it literally, in an element's content or a quoted attribute alike:
// "&", "<", ">", '"' and "'" as character references.
std::string htmlEscaped(const std::string &text);
