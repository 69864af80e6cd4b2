#pragma once
// Formats the log's printf-style wide messages straight into UTF-8, once, without a wide buffer in
// between. The formats are Windows-style: %s and %c take wide arguments.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace crv {

/** Appends format, formatted with args, to out as UTF-8. Returns the length of the result in wide
    characters, or -1 (out left as it was) when the result would be longer than limit characters or
    the format cannot be formatted. Conversions: d i u o x X c s f F e E g G a A with flags, width,
    precision and length; anything else is handed to the C library's wide printf. */
int AppendFormatted(std::string& out, std::size_t limit, const wchar_t* format, va_list args);

} // namespace crv
