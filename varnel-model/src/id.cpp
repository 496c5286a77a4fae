#include "varnel/model/id.hpp"

namespace varnel::model {

std::string format_id(const Id& id) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < id.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[id.bytes[i] >> 4]);
        text.push_back(kHex[id.bytes[i] & 0x0f]);
    }
    return text;
}

}  // namespace varnel::model
