#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "quillmark/app/host.hpp"
#include "quillmark/shell/main_loop.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace quillmark::shell {

// The page's command channel in the window: the page calls
// window.webkit.messageHandlers.quillmark.postMessage({name, args}) with `args` as JSON text,
// and its promise resolves with the answer: the JSON text, {bytes: base64 text} for raw bytes,
// or {error: text}. Only a message from a page of our own origin is taken. Main thread only;
// answers from any thread come back through `loop`.
class PageMessages {
  public:
    using Submit = std::function<void(app::Request)>;

    PageMessages(WebKitWebView* view, MainLoop& loop, Submit submit);
    PageMessages(const PageMessages&) = delete;
    PageMessages& operator=(const PageMessages&) = delete;
    // Replies still waiting are let go: the page sees them fail.
    ~PageMessages();

  private:
    struct Pending;

    static int received(void* manager, void* value, WebKitScriptMessageReply* reply, void* self);
    void take(void* value, WebKitScriptMessageReply* reply);

    WebKitWebView* view_;
    MainLoop& loop_;
    Submit submit_;
    unsigned long handler_ = 0;
    std::uint64_t next_id_ = 0;
    // Shared with the answers on their way back, which find it gone once the window is.
    std::shared_ptr<std::map<std::uint64_t, std::unique_ptr<Pending>>> pending_;
};

}  // namespace quillmark::shell
