// The manifest's reader and the update answer's writer, described once as records of the
// model's JSON engine.
#include "manifest_json.hpp"

#include "quillmark/app/updater.hpp"
#include "varnel/json/json.hpp"

namespace json = varnel::json;

namespace varnel::json {

// The manifest is an object: the records' array form is not part of its format.
template <class T, const auto& Spec>
struct ObjectRecordCodec {
    // peek looks at the next value without consuming it. A reader that has already failed is
    // passed on as false, and any kind other than an object, an array included, fails with the
    // spec's expected text.
    static bool read(Reader& reader, T& out) {
        const Kind kind = reader.peek();
        if (kind == Kind::Failed) {
            return false;
        }
        if (kind != Kind::Object) {
            return reader.fail_unexpected(Spec.expected);
        }
        return read_record(reader, Spec, out);
    }
    static void write(Writer& writer, const T& value) { write_record(writer, Spec, value); }
};

// url and signature must both be present, or reading the manifest fails.
inline constexpr auto kManifestDownloadSpec = record<quillmark::app::ManifestDownload>(
    "struct ManifestDownload", required<&quillmark::app::ManifestDownload::url>("url"),
    required<&quillmark::app::ManifestDownload::signature>("signature"));
template <>
struct Codec<quillmark::app::ManifestDownload>
    : ObjectRecordCodec<quillmark::app::ManifestDownload, kManifestDownloadSpec> {};

// The platforms: an object whose keys name them.
struct PlatformsCodec {
    using Platforms = decltype(quillmark::app::Manifest::platforms);
    // Reads {"name": {...}, ...} into the map, clearing whatever it held before.
    static bool read(Reader& reader, Platforms& out) {
        if (!reader.begin_object()) {
            return false;
        }
        out.clear();
        for (;;) {
            std::string_view key_view;
            const Step step = reader.next_key(key_view);
            if (step == Step::End) {
                return true;
            }
            if (step == Step::Failed) {
                return false;
            }
            std::string key(key_view);
            // A platform named twice is an error rather than letting the later entry win; the
            // check comes before out[key] inserts an empty entry.
            if (out.contains(key)) {
                return detail::fail_duplicate(reader, key);
            }
            // Any failed entry ends the read with false and leaves the map partly filled;
            // read_manifest then returns only the error.
            if (!Codec<quillmark::app::ManifestDownload>::read(reader, out[key])) {
                return false;
            }
        }
    }
    static void write(Writer& writer, const Platforms& value) {
        writer.begin_object();
        for (const auto& [name, download] : value) {
            writer.key(name);
            Codec<quillmark::app::ManifestDownload>::write(writer, download);
        }
        writer.end_object();
    }
};

// notes may be absent and then keeps its default, an empty optional; version and platforms must be
// present.
inline constexpr auto kManifestSpec = record<quillmark::app::Manifest>(
    "struct Manifest", required<&quillmark::app::Manifest::version>("version"),
    with_default<&quillmark::app::Manifest::notes>("notes"),
    required<&quillmark::app::Manifest::platforms, PlatformsCodec>("platforms"));
template <>
struct Codec<quillmark::app::Manifest>
    : ObjectRecordCodec<quillmark::app::Manifest, kManifestSpec> {};

// Only its writer is used in this file, by write_update_answer.
inline constexpr auto kUpdateInfoSpec = record<quillmark::app::UpdateInfo>(
    "struct UpdateInfo", required<&quillmark::app::UpdateInfo::version>("version"),
    required<&quillmark::app::UpdateInfo::notes>("notes"));
template <>
struct Codec<quillmark::app::UpdateInfo>
    : RecordCodec<quillmark::app::UpdateInfo, kUpdateInfoSpec> {};

}  // namespace varnel::json

namespace quillmark::app {

// The reader's message follows the prefix, so the error says what was wrong in the text.
base::Result<Manifest> read_manifest(std::string_view text) {
    base::Result<Manifest> manifest = json::read_json<Manifest>(text);
    if (!manifest) {
        return base::make_error("The update manifest is not valid: " + manifest.message());
    }
    return manifest;
}

// An empty optional is written as null; otherwise the offered update's version and notes are
// written.
std::string write_update_answer(const std::optional<UpdateInfo>& info) {
    return json::write_json_compact(info);
}

}  // namespace quillmark::app
