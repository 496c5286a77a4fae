#include "page_messages.hpp"

#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "page_scheme.hpp"
#include "quillmark/shell/command_stamp.hpp"
#include "quillmark/shell/page_origin.hpp"

namespace quillmark::shell {
namespace {

constexpr char handler_name[] = "quillmark";

// A string property of a message object; none when it is missing or not a string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (value && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        text.emplace(chars);
        g_free(chars);
    }
    g_clear_object(&value);
    return text;
}

// A number property of a message object: none when it is missing, an error when it is there
// but no number.
base::Result<std::optional<double>> number_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    base::Result<std::optional<double>> number = std::optional<double>{};
    if (value && !jsc_value_is_undefined(value)) {
        if (jsc_value_is_number(value)) {
            number = std::optional<double>(jsc_value_to_double(value));
        } else {
            number = base::make_error("not a number");
        }
    }
    g_clear_object(&value);
    return number;
}

// Where and when the command was made: its page and number there (both or neither: a page id
// and a whole number from 1) and the time it was made (milliseconds of the wall clock;
// optional). An error when they are not well formed.
base::Result<app::CommandStamp> stamp_of(JSCValue* message) {
    const auto refused = base::make_error("bad command stamp");
    auto page = string_property(message, "page");
    auto seq = number_property(message, "seq");
    auto made = number_property(message, "made");
    if (!seq || !made || page.has_value() != seq.value().has_value()) {
        return refused;
    }
    app::CommandStamp stamp;
    if (page) {
        // Whole numbers up to 2^53 are exact in a script's number.
        const double number = *seq.value();
        if (!is_page_id(*page) || !(number >= 1) || number > 9007199254740992.0 ||
            std::floor(number) != number) {
            return refused;
        }
        stamp.page = std::move(*page);
        stamp.seq = static_cast<std::uint64_t>(number);
    }
    if (made.value()) {
        auto us = made_from_ms(*made.value());
        if (!us) {
            return refused;
        }
        stamp.made_us = *us;
    }
    return stamp;
}

// A one-key object {key: text}.
JSCValue* object_with(JSCContext* context, const char* key, const char* text) {
    JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* value = jsc_value_new_string(context, text);
    jsc_value_object_set_property(object, key, value);
    g_object_unref(value);
    return object;
}

// JSON answers go as their text; raw bytes as base64 text, since a message reply carries no
// ArrayBuffer.
JSCValue* answer_value(JSCContext* context, const app::Answer& answer) {
    switch (answer.kind) {
        case app::Answer::Kind::json: {
            GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
            JSCValue* text = jsc_value_new_string_from_bytes(context, bytes);
            g_bytes_unref(bytes);
            return text;
        }
        case app::Answer::Kind::bytes: {
            const std::string_view raw = answer.text();
            char* text = g_base64_encode(reinterpret_cast<const guchar*>(raw.data()), raw.size());
            JSCValue* object = object_with(context, "bytes", text);
            g_free(text);
            return object;
        }
        case app::Answer::Kind::dropped:
            return object_with(context, "dropped", answer.body.c_str());
        case app::Answer::Kind::error:
            break;
    }
    return object_with(context, "error", answer.body.c_str());
}

}  // namespace

// One message waiting for its answer.
struct PageMessages::Pending {
    Pending(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

PageMessages::PageMessages(WebKitWebView* view, MainLoop& loop, Submit submit)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      loop_(loop),
      submit_(std::move(submit)),
      pending_(std::make_shared<std::map<std::uint64_t, std::unique_ptr<Pending>>>()) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name,
                                                                           nullptr);
    handler_ = g_signal_connect(
        manager, (std::string("script-message-with-reply-received::") + handler_name).c_str(),
        G_CALLBACK(&PageMessages::received), this);
}

PageMessages::~PageMessages() {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
    g_signal_handler_disconnect(manager, handler_);
    webkit_user_content_manager_unregister_script_message_handler(manager, handler_name);
    pending_->clear();
    g_object_unref(view_);
}

int PageMessages::received(void*, void* value, WebKitScriptMessageReply* reply, void* self) {
    static_cast<PageMessages*>(self)->take(value, reply);
    return TRUE;
}

void PageMessages::take(void* message, WebKitScriptMessageReply* reply) {
    auto* value = static_cast<JSCValue*>(message);
    // The view's page must be ours: a page it was led to elsewhere sends nothing here.
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !is_same_origin(uri, page_origin)) {
        webkit_script_message_reply_return_error_message(reply, "Forbidden");
        return;
    }
    auto name = jsc_value_is_object(value) ? string_property(value, "name") : std::nullopt;
    auto args = jsc_value_is_object(value) ? string_property(value, "args") : std::nullopt;
    auto stamp = jsc_value_is_object(value) ? stamp_of(value)
                                            : base::Result<app::CommandStamp>(app::CommandStamp{});
    if (!name || !args || !stamp) {
        webkit_script_message_reply_return_error_message(reply, "Bad Request");
        return;
    }

    const auto id = next_id_++;
    pending_->emplace(id, std::make_unique<Pending>(reply, jsc_value_get_context(value)));
    // The answer may come from a task's thread: it is handed to the page on the main thread.
    app::Responder responder(
        [&loop = loop_, id, pending = std::weak_ptr(pending_)](app::Answer answer) {
            loop.post([id, pending, answer = std::move(answer)] {
                auto waiting = pending.lock();
                if (!waiting) {
                    return;
                }
                auto found = waiting->find(id);
                if (found == waiting->end()) {
                    return;
                }
                auto& reply = *found->second;
                JSCValue* value = answer_value(reply.context, answer);
                webkit_script_message_reply_return_value(reply.reply, value);
                g_object_unref(value);
                waiting->erase(found);
            });
        });
    submit_(app::Request{std::move(*name), app::Args{std::move(*args), false}, std::move(responder),
                         std::move(stamp.value())});
}

}  // namespace quillmark::shell
