#pragma once

#include <string>
#include <string_view>

namespace quillmark::shell {

// "http://127.0.0.1:PORT" of "http://127.0.0.1:PORT/index.html#...".
std::string origin_of(std::string_view address);

// Whether `uri` is a page of `origin` exactly: same scheme, host and port.
bool is_same_origin(std::string_view uri, std::string_view origin);

}  // namespace quillmark::shell
