// Temporary stand-ins for the driver's, rig store's and output thread's operations.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "quillmark/app/core_records.hpp"
#include "varnel/model/json/ipv4.hpp"
#include "varnel/model/json/json.hpp"

namespace quillmark {

namespace model = varnel::model;
namespace json = varnel::model::json;

OutputHandle start_output(LiveState live) {
    return OutputHandle(std::make_shared<SharedOutput>(std::move(live)));
}

OutputStatus read_output_status(const OutputHandle& handle) {
    auto status = handle.shared().status.lock();
    if (status.marked()) {
        return {};
    }
    return *status;
}

Rig default_rig() {
    Rig rig;
    rig.project.name = "Quillmark";
    rig.project.format_version = 1;
    return rig;
}

model::Result<Rig> load_rig(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return default_rig();
    }
    return model::make_error("stand-in rig store cannot read " + path.string());
}

void normalise_rig(Rig& rig) {
    rig.speed = std::isfinite(rig.speed) ? std::clamp(rig.speed, 0.1f, 10.0f) : 1.0f;
    rig.output.priority = std::min<std::uint8_t>(rig.output.priority, 200);
}

model::Result<void> save_rig(const Rig&, const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return model::make_error(error.message() + " (os error " + std::to_string(error.value()) +
                                 ")");
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "{}";
    if (!out) {
        return model::make_error(std::strerror(errno));
    }
    return {};
}

namespace {
struct ArtnetToCodec {
    static bool read(json::Reader& reader, std::optional<model::Ipv4Address>& out) {
        std::optional<json::Ipv4Octets> octets;
        if (!json::OptionalCodec<json::Ipv4Octets, json::Ipv4Codec>::read(reader, octets)) {
            return false;
        }
        out.reset();
        if (octets) {
            out = model::Ipv4Address{*octets};
        }
        return true;
    }
    static void write(json::Writer&, const std::optional<model::Ipv4Address>&) {}
};
constexpr auto kOutputSpec = json::record<OutputSettings>(
    "struct OutputSettings", json::with_default<&OutputSettings::sacn>("sacn"),
    json::with_default<&OutputSettings::priority>("priority"),
    json::with_default<&OutputSettings::artnet>("artnet"),
    json::with_default<&OutputSettings::artnet_to, ArtnetToCodec>("artnet_to"),
    json::with_default<&OutputSettings::artnet_from_one>("artnet_from_one"));
}  // namespace

model::Result<OutputSettings> read_output_settings(const json::Value& value) {
    json::ValueReader reader(value, json::Origin::Argument, std::nullopt, "unit value");
    OutputSettings out;
    if (!json::read_record(reader, kOutputSpec, out)) {
        return model::make_error(reader.error().display());
    }
    return out;
}

KeypadRunResult run_keypad_line(TestState& state, std::string_view text) {
    auto parsed = parse_keypad_line(text, std::max<std::uint16_t>(state.keypad_universe, 1));
    if (auto* error = std::get_if<KeypadError>(&parsed)) {
        return *error;
    }
    auto& command = std::get<KeypadCommand>(parsed);
    std::vector<ChannelAddress> channels =
        command.channels.empty() ? state.last_selection : command.channels;
    if (channels.empty()) {
        return KeypadError::nothing_selected();
    }
    for (const ChannelAddress& channel : channels) {
        state.held.set(channel, command.level.value_or(255));
    }
    state.last_selection = channels;
    state.keypad_universe = channels.back().universe;
    return static_cast<std::uint64_t>(channels.size());
}

void step_check(Check& check, const model::Project&, bool forward) {
    if (forward) {
        ++check.pixel;
    } else if (check.pixel > 0) {
        --check.pixel;
    }
}

}  // namespace quillmark

namespace quillmark::pending {

void write_project(json::Writer& writer, const model::Project& project) {
    writer.begin_object();
    writer.key("name");
    writer.string(project.name);
    writer.key("fixtures");
    writer.begin_array();
    for (const model::Fixture& fixture : project.fixtures) {
        writer.begin_object();
        writer.key("id");
        writer.string(model::format_id(fixture.id));
        writer.key("name");
        writer.string(fixture.name);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
}

model::Result<model::Fixture> read_fixture(const json::Value&) {
    return model::make_error("the fixture reader is not there yet");
}

}  // namespace quillmark::pending
