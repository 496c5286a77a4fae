#pragma once

#include "varnel/model/controller.hpp"
#include "varnel/model/group.hpp"
#include "varnel/model/json/codec.hpp"
#include "varnel/model/media.hpp"

namespace varnel::model::json {

template <>
struct Codec<GroupMember> {
    static bool read(Reader& reader, GroupMember& out);
    static void write(Writer& writer, const GroupMember& member);
};

template <>
struct Codec<Group> {
    static bool read(Reader& reader, Group& out);
    static void write(Writer& writer, const Group& group);
};

template <>
struct Codec<Controller> {
    static bool read(Reader& reader, Controller& out);
    static void write(Writer& writer, const Controller& controller);
};

// The bytes as base64 text.
template <>
struct Codec<Media> {
    static bool read(Reader& reader, Media& out);
    static void write(Writer& writer, const Media& media);
};

}  // namespace varnel::model::json
