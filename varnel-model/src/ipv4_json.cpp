/*
 * Parses and formats dotted-quad IPv4 text. `Ipv4Codec` carries an address as a JSON string, and
 * any syntax error is reported as one fixed message.
 */
#include "varnel/model/ipv4_json.hpp"

namespace varnel::model {

std::optional<Ipv4Address> parse_ipv4(std::string_view text) {
    if (text.size() > 15) {
        return std::nullopt;
    }
    Ipv4Address address{};
    std::size_t at = 0;
    for (std::size_t octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (at >= text.size() || text[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
        const std::size_t start = at;
        unsigned value = 0;
        // At most 3 digits are taken per octet. A fourth is left unread and then fails the dot or
        // end check, as in "1.2.3.4567".
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - start;
        // "256" fails the range check and "01" fails as a leading zero, while "0" alone is
        // accepted.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        address.octets[octet] = static_cast<std::uint8_t>(value);
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return address;
}

std::string format_ipv4(const Ipv4Address& address) {
    std::string out;
    for (std::size_t i = 0; i < address.octets.size(); ++i) {
        if (i > 0) {
            out.push_back('.');
        }
        // The byte is promoted to an integer by `to_string`, so its digits are written, not a
        // character.
        out.append(std::to_string(address.octets[i]));
    }
    return out;
}

bool Ipv4Codec::read(json::Reader& reader, Ipv4Address& out) {
    const json::Kind kind = reader.peek();
    if (kind != json::Kind::String) {
        return kind == json::Kind::Failed ? false : reader.fail_unexpected("IPv4 address");
    }
    std::string_view text;
    if (!reader.read_string(text)) {
        return false;
    }
    const auto address = parse_ipv4(text);
    if (!address) {
        return reader.fail("invalid IPv4 address syntax");
    }
    out = *address;
    return true;
}

void Ipv4Codec::write(json::Writer& writer, const Ipv4Address& address) {
    writer.string(format_ipv4(address));
}

}  // namespace varnel::model
