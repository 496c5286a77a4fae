#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace quillmark::app {

// Keeps libcurl's global state alive; libcurl counts the holders.
class CurlLibrary {
  public:
    static base::Result<CurlLibrary> open();
    CurlLibrary(CurlLibrary&& other) noexcept : held_(other.held_) { other.held_ = false; }
    CurlLibrary& operator=(CurlLibrary&&) = delete;
    ~CurlLibrary();

  private:
    CurlLibrary() = default;
    bool held_ = false;
};

struct HttpRequest {
    std::string url;
    std::string accept;
    std::string user_agent;
    std::string ca_file;  // empty: the system's certificate authorities
    std::uint64_t max_bytes = 0;
    std::chrono::seconds connect_timeout{0};
    std::chrono::seconds total_timeout{0};  // 0: none
    std::chrono::seconds stall_timeout{0};  // 0: none
    std::stop_token stop;                   // ends the transfer when requested
};

struct HttpStatus {
    long code = 0;
    std::string reason;  // the status line's reason phrase
    bool success() const { return code >= 200 && code <= 299; }
    // The reason phrase is the server's and may be of any length: only a piece is quoted.
    std::string text() const;
};

// The error of a transfer ended by its stop token.
inline constexpr std::string_view stopped_text = "Stopped: Quillmark is closing";

using BodySink = std::function<base::Result<void>(std::span<const char>)>;

// GET over HTTPS only (redirects too), certificates checked. The body of a successful
// response goes to `sink`; a larger body than max_bytes is an error.
base::Result<HttpStatus> http_get(const HttpRequest& request, const BodySink& sink);

}  // namespace quillmark::app
