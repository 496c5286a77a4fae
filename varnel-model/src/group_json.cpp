#include "varnel/model/group_json.hpp"

#include "varnel/model/json/base64.hpp"
#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/ipv4.hpp"
#include "varnel/model/json/record.hpp"
#include "varnel/model/layer_json.hpp"

namespace varnel::model::json {

constexpr auto kGroupMemberSpec =
    record<GroupMember>(expect::kGroupMember, required<&GroupMember::fixture>("fixture"),
                        with_default<&GroupMember::pixels>("pixels"));

bool Codec<GroupMember>::read(Reader& reader, GroupMember& out) {
    return read_record(reader, kGroupMemberSpec, out);
}
void Codec<GroupMember>::write(Writer& writer, const GroupMember& member) {
    write_record(writer, kGroupMemberSpec, member);
}

constexpr auto kGroupSpec =
    record<Group>(expect::kGroup, required<&Group::id>("id"), required<&Group::name>("name"),
                  required<&Group::members>("members"), with_default<&Group::order>("order"),
                  with_default<&Group::color>("color"));

bool Codec<Group>::read(Reader& reader, Group& out) {
    return read_record(reader, kGroupSpec, out);
}
void Codec<Group>::write(Writer& writer, const Group& group) {
    write_record(writer, kGroupSpec, group);
}

constexpr auto kControllerSpec = record<Controller>(
    expect::kController, required<&Controller::id>("id"), required<&Controller::name>("name"),
    with_default<&Controller::address, OptionalCodec<Ipv4Address, Ipv4Codec>>("address"));

bool Codec<Controller>::read(Reader& reader, Controller& out) {
    return read_record(reader, kControllerSpec, out);
}
void Codec<Controller>::write(Writer& writer, const Controller& controller) {
    write_record(writer, kControllerSpec, controller);
}

constexpr auto kMediaSpec =
    record<Media>(expect::kMedia, required<&Media::id>("id"), required<&Media::name>("name"),
                  required<&Media::data, Base64Codec>("data"));

bool Codec<Media>::read(Reader& reader, Media& out) {
    return read_record(reader, kMediaSpec, out);
}
void Codec<Media>::write(Writer& writer, const Media& media) {
    write_record(writer, kMediaSpec, media);
}

}  // namespace varnel::model::json
