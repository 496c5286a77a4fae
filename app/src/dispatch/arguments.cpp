/*
 * Parses a command's JSON body once, at construction, and looks keys up in it. Each problem
 * becomes the full "invalid args" text for that key. A bytes payload is never parsed. A body that
 * fails to parse keeps the parser's message for every lookup. A body that parses but is not an
 * object keeps no object, so every key reads as missing.
 */
#include "dispatch/arguments.hpp"

namespace quillmark::app {

namespace json = varnel::json;

Arguments::Arguments(const Args& args, std::string_view command)
    : is_bytes_(args.is_bytes), command_(command) {
    if (is_bytes_) {
        return;
    }
    auto parsed = json::parse_argument(args.body);
    if (!parsed) {
        body_error_ = parsed.message();
    } else if (parsed->kind == json::Value::Kind::Object) {
        object_ = std::move(parsed.value());
    }
}

base::Error Arguments::wrap(std::string_view key, std::string_view reason) const {
    return base::make_error("invalid args `" + std::string(key) + "` for command `" + command_ +
                            "`: " + std::string(reason));
}

base::Result<const json::Value*> Arguments::find(std::string_view key) const {
    if (is_bytes_) {
        return wrap(key, "command " + command_ + " expected a value for key " + std::string(key) +
                             " but the IPC call used a bytes payload");
    }
    if (body_error_) {
        return wrap(key, *body_error_);
    }
    if (object_) {
        // A linear scan, so the first member with a repeated key is the one returned.
        for (const json::Member& member : object_->members) {
            if (member.key == key) {
                return &member.value;
            }
        }
    }
    return wrap(key, "command " + command_ + " missing required key " + std::string(key));
}

base::Result<const json::Value*> Arguments::find_optional(std::string_view key) const {
    if (is_bytes_) {
        return find(key);
    }
    auto value = find(key);
    // Here any failed lookup, including a body that did not parse, reads as none. Only a bytes
    // payload still fails.
    if (!value || (*value)->kind == json::Value::Kind::Null) {
        return static_cast<const json::Value*>(nullptr);
    }
    return value;
}

}  // namespace quillmark::app
