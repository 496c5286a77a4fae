// The manifest's reader and the update answer's writer: a small purpose-made JSON subset
// (objects, strings, null, and skipping any other value).
#include "manifest_json.hpp"

#include <cstdint>
#include <vector>

#include "quillmark/app/updater.hpp"

namespace quillmark::app {

using varnel::model::Error;
using varnel::model::make_error;
using varnel::model::Result;

namespace {

constexpr int kMaxDepth = 64;

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    void skip_space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool at_end() {
        skip_space();
        return pos_ == text_.size();
    }

    char peek() {
        skip_space();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    bool consume(char c) {
        if (peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool consume_word(std::string_view word) {
        skip_space();
        if (text_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    void fail(std::string message) {
        if (error_.empty()) {
            error_ = std::move(message) + " at byte " + std::to_string(pos_);
        }
    }

    // Calls on_member(key) for each member; on_member reads the value.
    template <typename F>
    void read_object(F&& on_member) {
        if (!consume('{')) {
            return fail("expected an object");
        }
        std::vector<std::string> seen;
        if (consume('}')) {
            return;
        }
        while (!failed()) {
            std::string key;
            if (!read_string(key)) {
                return;
            }
            for (const std::string& k : seen) {
                if (k == key) {
                    return fail("duplicate key \"" + key + "\"");
                }
            }
            seen.push_back(key);
            if (!consume(':')) {
                return fail("expected ':'");
            }
            on_member(key);
            if (failed() || consume('}')) {
                return;
            }
            if (!consume(',')) {
                return fail("expected ',' or '}'");
            }
        }
    }

    bool read_string(std::string& out) {
        if (!consume('"')) {
            fail("expected a string");
            return false;
        }
        out.clear();
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in a string");
                return false;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= text_.size()) {
                break;
            }
            char e = text_[pos_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u':
                    if (!read_unicode_escape(out)) {
                        return false;
                    }
                    break;
                default:
                    fail("invalid escape in a string");
                    return false;
            }
        }
        fail("unterminated string");
        return false;
    }

    // A string, or null (nullopt) when null.
    bool read_optional_string(std::optional<std::string>& out) {
        if (consume_word("null")) {
            out.reset();
            return true;
        }
        std::string s;
        if (!read_string(s)) {
            return false;
        }
        out = std::move(s);
        return true;
    }

    void skip_value(int depth = 0) {
        if (depth > kMaxDepth) {
            return fail("nested too deeply");
        }
        char c = peek();
        if (c == '{') {
            read_object([&](const std::string&) { skip_value(depth + 1); });
        } else if (c == '[') {
            ++pos_;
            if (consume(']')) {
                return;
            }
            while (!failed()) {
                skip_value(depth + 1);
                if (failed() || consume(']')) {
                    return;
                }
                if (!consume(',')) {
                    return fail("expected ',' or ']'");
                }
            }
        } else if (c == '"') {
            std::string ignored;
            read_string(ignored);
        } else if (consume_word("null") || consume_word("true") || consume_word("false")) {
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            skip_number();
        } else {
            fail("expected a value");
        }
    }

  private:
    bool read_hex4(std::uint32_t& out) {
        if (pos_ + 4 > text_.size()) {
            fail("invalid \\u escape");
            return false;
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text_[pos_++];
            std::uint32_t digit = 0;
            if (h >= '0' && h <= '9') {
                digit = static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                digit = static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                digit = static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                fail("invalid \\u escape");
                return false;
            }
            out = out * 16 + digit;
        }
        return true;
    }

    bool read_unicode_escape(std::string& out) {
        std::uint32_t cp = 0;
        if (!read_hex4(cp)) {
            return false;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("unpaired surrogate in a string");
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u" || (pos_ += 2, !read_hex4(low)) || low < 0xDC00 ||
                low > 0xDFFF) {
                fail("unpaired surrogate in a string");
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return true;
    }

    void skip_number() {
        std::size_t start = pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
                ++pos_;
            }
            return pos_ > from;
        };
        if (text_[pos_] == '-') {
            ++pos_;
        }
        bool ok = false;
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;  // no leading zeros
            ok = true;
        } else {
            ok = digits();
        }
        if (ok && pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            ok = digits();
        }
        if (ok && pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
                ++pos_;
            }
            ok = digits();
        }
        if (!ok) {
            pos_ = start;
            fail("invalid number");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

void read_download(Reader& in, ManifestDownload& out) {
    bool has_url = false;
    bool has_signature = false;
    in.read_object([&](const std::string& key) {
        if (key == "url") {
            has_url = in.read_string(out.url);
        } else if (key == "signature") {
            has_signature = in.read_string(out.signature);
        } else {
            in.skip_value();
        }
    });
    if (!in.failed() && !has_url) {
        in.fail("missing \"url\"");
    } else if (!in.failed() && !has_signature) {
        in.fail("missing \"signature\"");
    }
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            out += "\\u00";
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

Result<Manifest> read_manifest(std::string_view text) {
    Reader in(text);
    Manifest manifest;
    bool has_version = false;
    bool has_platforms = false;
    in.read_object([&](const std::string& key) {
        if (key == "version") {
            has_version = in.read_string(manifest.version);
        } else if (key == "notes") {
            in.read_optional_string(manifest.notes);
        } else if (key == "platforms") {
            has_platforms = true;
            in.read_object(
                [&](const std::string& name) { read_download(in, manifest.platforms[name]); });
        } else {
            in.skip_value();
        }
    });
    if (!in.failed() && !in.at_end()) {
        in.fail("trailing characters");
    }
    if (!in.failed() && !has_version) {
        in.fail("missing \"version\"");
    }
    if (!in.failed() && !has_platforms) {
        in.fail("missing \"platforms\"");
    }
    if (in.failed()) {
        return make_error("The update manifest is not valid: " + in.error());
    }
    return manifest;
}

std::string write_update_answer(const std::optional<UpdateInfo>& info) {
    if (!info) {
        return "null";
    }
    std::string out = "{\"version\":";
    append_json_string(out, info->version);
    out += ",\"notes\":";
    if (info->notes) {
        append_json_string(out, *info->notes);
    } else {
        out += "null";
    }
    out += "}";
    return out;
}

}  // namespace quillmark::app
