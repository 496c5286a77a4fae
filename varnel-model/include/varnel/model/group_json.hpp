/*
 * Declares JSON codecs for group members, groups, controllers and media as hand-written read and
 * write pairs rather than spec-driven ones. Each read fills out from the next value and reports
 * success as a bool; each write emits one value to the Writer.
 */
#pragma once

#include "varnel/json/codec.hpp"
#include "varnel/model/controller.hpp"
#include "varnel/model/group.hpp"
#include "varnel/model/id_json.hpp"
#include "varnel/model/media.hpp"

namespace varnel::json {

template <>
struct Codec<model::GroupMember> {
    static bool read(Reader& reader, model::GroupMember& out);
    static void write(Writer& writer, const model::GroupMember& member);
};

template <>
struct Codec<model::Group> {
    static bool read(Reader& reader, model::Group& out);
    static void write(Writer& writer, const model::Group& group);
};

template <>
struct Codec<model::Controller> {
    static bool read(Reader& reader, model::Controller& out);
    static void write(Writer& writer, const model::Controller& controller);
};

// The bytes as base64 text.
template <>
struct Codec<model::Media> {
    static bool read(Reader& reader, model::Media& out);
    static void write(Writer& writer, const model::Media& media);
};

}  // namespace varnel::json
