/*
 * Runs one HTTPS GET through libcurl's easy interface and turns its outcome into an HttpStatus or
 * an error text. http_get fills a Transfer record that the header and body callbacks share:
 * on_header keeps the status of the latest response line, and on_body hands bytes of a successful
 * response to the caller's sink while counting them against max_bytes. After curl_easy_perform
 * returns, the causes are sorted in a fixed order: a stop, a sink error, the size limit, the
 * overall deadline, then libcurl's own error. CurlLibrary pairs curl_global_init with
 * curl_global_cleanup for as long as its holder lives.
 */
#include "http_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "quillmark/base/cut_text.hpp"

namespace quillmark::app {

namespace {

// "10 minutes", "1 minute", "90 seconds".
std::string duration_text(std::chrono::seconds duration) {
    // Whole minutes are written as minutes: 600 gives "10 minutes" and 60 gives "1 minute", while
    // 90 falls through to "90 seconds".
    const auto count = duration.count();
    if (count % 60 == 0) {
        return std::to_string(count / 60) + (count == 60 ? " minute" : " minutes");
    }
    return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

// State that the callbacks of one transfer share through their user pointer; it lives on
// http_get's stack for the length of curl_easy_perform.
struct Transfer {
    const HttpRequest* request = nullptr;
    const BodySink* sink = nullptr;
    HttpStatus status;
    std::uint64_t received = 0;
    // These two record why on_body stopped the transfer, since libcurl itself reports only a
    // generic write error for either case.
    bool too_large = false;
    std::optional<base::Error> sink_error;
};

// "HTTP/1.1 404 Not Found\r\n": every response (redirects, 100 Continue) starts again.
void read_status_line(std::string_view line, HttpStatus& status) {
    // Strip the line ending libcurl passes along, so the reason phrase carries no "\r\n".
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    // Skip the "HTTP/1.1" part to reach the code; a line without a space leaves the status as
    // on_header reset it, with code 0, which success() rejects.
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return;
    }
    std::string_view rest = line.substr(space + 1);
    std::size_t end = rest.find(' ');
    std::string_view code = rest.substr(0, end);
    long value = 0;
    for (char c : code) {
        // A non-digit or a fifth digit stops parsing and leaves the code at 0; "404 Not Found"
        // gives 404 and the reason "Not Found".
        if (c < '0' || c > '9' || value > 999) {
            return;
        }
        value = value * 10 + (c - '0');
    }
    status.code = value;
    status.reason =
        end == std::string_view::npos ? std::string() : std::string(rest.substr(end + 1));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // Each new status line resets the status, so after redirects and interim responses only the
    // final response's code and reason remain.
    if (line.substr(0, 5) == "HTTP/") {
        transfer->status = HttpStatus{};
        read_status_line(line, transfer->status);
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // Bodies of non-2xx responses, redirect bodies included, are consumed and dropped: they are
    // neither counted nor written.
    if (!transfer->status.success()) {
        return bytes;  // an error page: only its status is reported
    }
    transfer->received += bytes;
    // Counted before the sink sees the chunk, so the sink never receives more than max_bytes in
    // total, whatever size the server declared.
    if (transfer->received > transfer->request->max_bytes) {
        transfer->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    base::Result<void> written = (*transfer->sink)(std::span<const char>(data, bytes));
    if (!written) {
        transfer->sink_error = written.error();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Called while the transfer waits too (resolving, connecting), so a stop is seen within about
// a second whatever the transfer is doing.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which http_get turns
    // into stopped_text.
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// The reason is shortened with cut_text; an empty reason leaves just the number.
std::string HttpStatus::text() const {
    return reason.empty() ? std::to_string(code)
                          : std::to_string(code) + " " + base::cut_text(reason);
}

base::Result<CurlLibrary> CurlLibrary::open() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return base::make_error("Can't start the HTTPS client");
    }
    CurlLibrary library;
    library.held_ = true;
    return library;
}

// A moved-from library has held_ false, so only the last holder of one successful init cleans up.
CurlLibrary::~CurlLibrary() {
    if (held_) {
        curl_global_cleanup();
    }
}

base::Result<HttpStatus> http_get(const HttpRequest& request, const BodySink& sink) {
    if (request.stop.stop_requested()) {
        return base::make_error(std::string(stopped_text));
    }
    std::string accept = "Accept: " + request.accept;
    // libcurl keeps only the pointer to the header list, so the list must outlive
    // curl_easy_perform; both handles are released on every return path.
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle || !headers) {
        return base::make_error("Can't start the HTTPS client");
    }
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.request = &request;
    transfer.sink = &sink;
    // libcurl writes its detailed message here; when it stays empty, curl_easy_strerror gives the
    // text instead.
    char error_text[CURL_ERROR_SIZE] = {};

    // The settings that keep the transfer on checked HTTPS must all take, or nothing is sent.
    if (curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK ||
        (!request.ca_file.empty() &&
         curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str()) != CURLE_OK)) {
        return base::make_error("Can't set up the HTTPS client");
    }
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // HTTP/1.1 keeps the status line's reason phrase for the error texts.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    // Keeps libcurl's timeouts from using signals, which a program with several threads cannot
    // share.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
    // A rate below one byte per second for stall_timeout seconds, meaning no byte moved in that
    // time, ends the transfer; zero sets no such limit.
    if (request.stall_timeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(request.stall_timeout.count()));
    }
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    // The progress callback is installed only when a stop source exists to be polled.
    if (request.stop.stop_possible()) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request.stop);
#if LIBCURL_VERSION_NUM >= 0x075700
        // A stop while the name is still being resolved would otherwise wait for the
        // resolver to give up (ten seconds on a network without DNS); the program is closing.
        curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
    }

    const auto started = std::chrono::steady_clock::now();
    CURLcode code = curl_easy_perform(curl);
    const auto took = std::chrono::steady_clock::now() - started;
    // A callback abort counts as a stop only when the token says so, and it is checked first so
    // that closing is never reported as another error.
    if (code == CURLE_ABORTED_BY_CALLBACK && request.stop.stop_requested()) {
        return base::make_error(std::string(stopped_text));
    }
    // The sink's own error takes the place of the generic write error libcurl reports for it.
    if (transfer.sink_error) {
        return *transfer.sink_error;
    }
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return base::make_error("The response is larger than the limit of " +
                                std::to_string(request.max_bytes) + " bytes");
    }
    // The stall and connect limits end a transfer with the same code, but never this late.
    if (code == CURLE_OPERATION_TIMEDOUT && request.total_timeout.count() > 0 &&
        took + std::chrono::milliseconds(100) >= request.total_timeout) {
        // With a total_timeout of 600 s, a timeout after 599.9 s or more counts as the deadline,
        // while a stall ending at 60 s falls through to libcurl's own message.
        return base::make_error("it took longer than " + duration_text(request.total_timeout));
    }
    if (code != CURLE_OK) {
        return base::make_error(error_text[0] != '\0' ? std::string(error_text)
                                                      : std::string(curl_easy_strerror(code)));
    }
    // Also reached for non-2xx responses, such as 404 "Not Found"; the caller judges them with
    // success() and text().
    return transfer.status;
}

}  // namespace quillmark::app
