/*
 * Declares the JSON record layouts of group members, groups, controllers and media, and their
 * codecs. Each read/write pair just hands its spec to `read_record` or `write_record`. A field
 * that needs its own text form names a codec explicitly: controller addresses go through an
 * optional `Ipv4Codec`, and media data through `Base64Codec`.
 */
#include "varnel/model/group_json.hpp"

#include "varnel/json/record.hpp"
#include "varnel/model/base64_json.hpp"
#include "varnel/model/ipv4_json.hpp"
#include "varnel/model/json_expectations.hpp"
#include "varnel/model/layer_json.hpp"

namespace varnel::json {

// Fixture must be present, while pixels uses `with_default`.
constexpr auto kGroupMemberSpec = record<model::GroupMember>(
    model::expect::kGroupMember, required<&model::GroupMember::fixture>("fixture"),
    with_default<&model::GroupMember::pixels>("pixels"));

bool Codec<model::GroupMember>::read(Reader& reader, model::GroupMember& out) {
    return read_record(reader, kGroupMemberSpec, out);
}
void Codec<model::GroupMember>::write(Writer& writer, const model::GroupMember& member) {
    write_record(writer, kGroupMemberSpec, member);
}

// Id, name and members must be present, while order and color use `with_default`.
constexpr auto kGroupSpec = record<model::Group>(
    model::expect::kGroup, required<&model::Group::id>("id"), required<&model::Group::name>("name"),
    required<&model::Group::members>("members"), with_default<&model::Group::order>("order"),
    with_default<&model::Group::color>("color"));

bool Codec<model::Group>::read(Reader& reader, model::Group& out) {
    return read_record(reader, kGroupSpec, out);
}
void Codec<model::Group>::write(Writer& writer, const model::Group& group) {
    write_record(writer, kGroupSpec, group);
}

// Because of `OptionalCodec`, the address may be left empty. A present address is read and written
// as a dotted-quad string through `parse_ipv4` and `format_ipv4`.
constexpr auto kControllerSpec = record<model::Controller>(
    model::expect::kController, required<&model::Controller::id>("id"),
    required<&model::Controller::name>("name"),
    with_default<&model::Controller::address,
                 OptionalCodec<model::Ipv4Address, varnel::model::Ipv4Codec>>("address"));

bool Codec<model::Controller>::read(Reader& reader, model::Controller& out) {
    return read_record(reader, kControllerSpec, out);
}
void Codec<model::Controller>::write(Writer& writer, const model::Controller& controller) {
    write_record(writer, kControllerSpec, controller);
}

// All three fields are required. The data bytes are carried as Base64 text.
constexpr auto kMediaSpec = record<model::Media>(
    model::expect::kMedia, required<&model::Media::id>("id"), required<&model::Media::name>("name"),
    required<&model::Media::data, varnel::model::Base64Codec>("data"));

bool Codec<model::Media>::read(Reader& reader, model::Media& out) {
    return read_record(reader, kMediaSpec, out);
}
void Codec<model::Media>::write(Writer& writer, const model::Media& media) {
    write_record(writer, kMediaSpec, media);
}

}  // namespace varnel::json
