/*
 * Tests reading, writing, normalising and storing the rig file: the JSON form of a Rig, the error
 * messages for bad text, normalise_rig's clamping and filtering, and load_rig and save_rig on a
 * temporary folder per test. Most tests pass kNameOnly, a codec that handles only the project's
 * name and format_version, so cases stay short; the last two use the codec save_rig and load_rig
 * pick when given none. The storage tests check that anything unreadable found at rig.json or
 * rig.json.tmp is moved aside to a ".unreadable" name, then ".unreadable.2" and on, never over an
 * earlier one, and that a failed save leaves the last file and no temporary.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "driver_rigs.hpp"
#include "quillmark/rig_json.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/testing/as_other_user.hpp"
#include "varnel/json/json.hpp"
#include "varnel/model/id_json.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;
using quillmark::testing::run_as_user;
namespace fs = std::filesystem;
namespace json = varnel::json;

// Enough of a project for the rig's own keys: its name and format version.
struct NameOnlyProject {
    // The name is required; format_version takes its default when absent.
    static constexpr auto spec = json::record<model::Project>(
        "struct Project", json::required<&model::Project::name>("name"),
        json::with_default<&model::Project::format_version>("format_version"));
    static bool read(json::Reader& reader, model::Project& out) {
        return json::read_record(reader, spec, out);
    }
    static void write(json::Writer& writer, const model::Project& project) {
        json::write_record(writer, spec, project);
    }
};

// The rig file's text with the project in that form.
const RigText kNameOnly{
    [](const Rig& rig) { return json::write_json_pretty<Rig, RigCodec<NameOnlyProject>>(rig); },
    [](std::string_view text) { return json::read_json<Rig, RigCodec<NameOnlyProject>>(text); }};

// Parses with the name-only codec, so expected rigs need only name, speed and output.
base::Result<Rig> parse(const std::string& text) {
    return kNameOnly.parse(text);
}

// The output defaults unless given, so named("A") matches any text without an output key.
Rig named(std::string name, float speed = 1.0f, OutputSettings output = {}) {
    Rig rig;
    rig.project.name = std::move(name);
    rig.speed = speed;
    rig.output = output;
    return rig;
}

// Binary mode, so the exact bytes written are compared.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream writes and closes by the end of the statement.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class RigFolder : public ::testing::Test {
  protected:
    // Process id and test name keep concurrent runs and tests apart; removing first clears what an
    // earlier aborted run left.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("quillmark-rig-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    // Two levels below the test folder, so a first save has to create the app folder itself.
    fs::path rig_path() const { return folder_ / "com.quillmark.app" / "rig.json"; }
    fs::path folder_;
};

TEST(RigStore, DefaultRig) {
    const Rig rig = default_rig();
    EXPECT_EQ(rig.project.name, "Quillmark");
    EXPECT_EQ(rig.project.format_version, 1u);
    EXPECT_TRUE(rig.project.fixtures.empty());
    EXPECT_EQ(rig.project.canvas, model::CanvasSettings{});
    EXPECT_EQ(rig.speed, 1.0f);
    EXPECT_EQ(rig.output, OutputSettings{});
    EXPECT_TRUE(rig.output.sacn);
    EXPECT_EQ(rig.output.priority, 100);
}

TEST(RigStore, ReadsTheRigFileForm) {
    OutputSettings artnet_only;
    artnet_only.artnet = true;
    OutputSettings node;
    node.artnet_to = model::Ipv4Address{{10, 0, 0, 7}};
    // Field order, as the saved text below shows: sacn, priority, artnet, artnet_to,
    // artnet_from_one.
    OutputSettings full{false, 255, true, model::Ipv4Address{{192, 168, 1, 2}}, true};
    struct Case {
        std::string text;
        Rig rig;
    };
    // Unknown keys are ignored at any depth; the array form is project, speed, output with output
    // optional; surrounding whitespace is allowed; speed 0 is read as 0, since clamping is left to
    // normalise_rig.
    const Case cases[] = {
        {R"({"project": {"name": "A"}})", named("A")},
        {R"({"output": {"artnet": true}, "project": {"name": "A"}})", named("A", 1, artnet_only)},
        {R"({"x": [1, {"y": null}], "project": {"name": "A", "z": 1}, "output": {"w": "v"}})",
         named("A")},
        {R"([{"name": "A"}, 2.5])", named("A", 2.5f)},
        {R"([{"name": "A"}, 3, [false, 255, true, "192.168.1.2", true]])", named("A", 3, full)},
        {R"({"project": {"name": "A"}, "output": {"artnet_to": "10.0.0.7"}})", named("A", 1, node)},
        {R"({"project": {"name": "A"}, "output": {"artnet_to": null}})", named("A")},
        {" \t\r\n{\"project\": {\"name\": \"A\"}, \"speed\": 0} \n", named("A", 0)},
    };
    for (const Case& c : cases) {
        const auto rig = parse(c.text);
        ASSERT_TRUE(rig) << c.text << ": " << rig.message();
        EXPECT_EQ(*rig, c.rig) << c.text;
    }
    // 1e39 is above the largest float, so it is read as infinity instead of failing.
    const auto huge = parse(R"({"project": {"name": "A"}, "speed": 1e39})");
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(huge->speed));
}

TEST(RigStore, RefusesWhatIsNotARig) {
    struct Case {
        std::string text;
        std::string message_start;
    };
    // Each message must start with the given text; the empty start accepts any message. Priority
    // outside 0 to 255 is refused, and a leading byte order mark is not skipped.
    const Case cases[] = {
        {R"({"project": {"name": "A"}, "speed": 1, "speed": 2})", "duplicate field `speed`"},
        {R"({"speed": 1})", "missing field `project`"},
        {"[]", "invalid length 0, expected struct Rig with 3 elements"},
        {R"([{"name": "A"}, 1, {}, 4])", ""},
        {"2.5", "invalid type: floating point `2.5`, expected struct Rig"},
        {R"({"project": {"name": "A"}, "output": {"priority": 256}})", "invalid value"},
        {R"({"project": {"name": "A"}, "output": {"priority": -1}})", "invalid value"},
        {R"({"project": {"name": "A"}, "output": {"sacn": 1}})", "invalid type"},
        {R"({"project": {"name": "A"}, "output": {"artnet_to": "10.0.7"}})",
         "invalid IPv4 address syntax"},
        {R"({"project": {"name": "A"}, "output": {"artnet_to": 7}})", "invalid type"},
        {R"({"project": {"name": "A"}, "speed": "fast"})", "invalid type"},
        {R"({"project": {"name": "A"}} x)", "trailing characters"},
        {"", "EOF while parsing a value at line 1"},
        {"\xEF\xBB\xBF{\"project\": {\"name\": \"A\"}}", "expected value at line 1"},
    };
    for (const Case& c : cases) {
        const auto rig = parse(c.text);
        ASSERT_FALSE(rig) << c.text;
        EXPECT_EQ(rig.message().rfind(c.message_start, 0), 0u) << c.text << ": " << rig.message();
        // Every parse error names its position in the text.
        EXPECT_NE(rig.message().find(" at line "), std::string::npos) << rig.message();
    }
    // A number given for artnet_to is refused with a message naming the IPv4 address type.
    const auto ip = parse(R"({"project": {"name": "A"}, "output": {"artnet_to": 7}})");
    EXPECT_NE(ip.message().find("IPv4 address"), std::string::npos) << ip.message();
}

TEST(RigStore, OutputSettingsFromACommandArgument) {
    // Settings from a command argument ignore unknown keys, and their errors carry no line
    // position.
    const auto value = json::parse_argument(R"({"priority": 7, "artnet": true, "x": 1})");
    ASSERT_TRUE(value);
    OutputSettings expected;
    expected.priority = 7;
    expected.artnet = true;
    const auto settings = read_output_settings(*value);
    ASSERT_TRUE(settings) << settings.message();
    EXPECT_EQ(*settings, expected);

    const auto bad = read_output_settings(*json::parse_argument(R"({"sacn": "yes"})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.message().find(" at line "), std::string::npos) << bad.message();
}

// Keeps the project name and format_version but clears controllers, groups, layers, timelines,
// triggers, media and canvas settings, and clears a patch's controller. Fixtures with an empty
// def_id or with "Quillmark/strip" are dropped while a dimmer with "quillmark/strip" stays, so the
// def_id match is case-sensitive.
TEST(RigStore, NormaliseKeepsOnlyWhatTheToolWorksWith) {
    Rig rig = named("Mine", 1);
    rig.project.format_version = 7;
    rig.project.controllers.push_back({});
    rig.project.groups.push_back({});
    rig.project.layers.push_back({});
    rig.project.timelines.push_back({});
    rig.project.triggers.push_back({});
    rig.project.media.push_back({});
    rig.project.canvas.grid = 3;
    rig.project.canvas.snap = false;
    rig.project.canvas.background = model::Background{};
    model::Fixture with_controller = at(strip(1, "S", 10), 0, 600);
    with_controller.patch->controller = model::Id{};
    model::Fixture other = strip(2, "Other", 1);
    other.def_id = "Quillmark/strip";
    model::Fixture unnamed = strip(3, "No def", 1);
    unnamed.def_id.clear();
    model::Fixture dimmer_as_strip = dimmer(4, "D");
    dimmer_as_strip.def_id = "quillmark/strip";
    rig.project.fixtures = {other, with_controller, unnamed, dimmer_as_strip, dimmer(5, "E")};

    normalise_rig(rig);

    Rig expected = named("Mine", 1);
    expected.project.format_version = 7;
    with_controller.patch->controller.reset();
    expected.project.fixtures = {with_controller, dimmer_as_strip, dimmer(5, "E")};
    EXPECT_EQ(rig, expected);
}

TEST(RigStore, NormaliseHoldsSpeedAndPriority) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float speed;
        std::uint8_t priority;
        float to_speed;
        std::uint8_t to_priority;
    };
    // A non-finite speed becomes 1.0, others are held between 0.1 and 10; a priority above 200
    // becomes 200, and 0 stays 0.
    const Case cases[] = {{inf, 255, 1.0f, 200}, {-inf, 201, 1.0f, 200}, {nan, 200, 1.0f, 200},
                          {0, 0, 0.1f, 0},       {-3, 100, 0.1f, 100},   {12, 199, 10, 199},
                          {2.5f, 100, 2.5f, 100}};
    for (const Case& c : cases) {
        Rig rig = default_rig();
        rig.speed = c.speed;
        rig.output.priority = c.priority;
        normalise_rig(rig);
        EXPECT_EQ(rig.speed, c.to_speed) << c.speed;
        EXPECT_EQ(rig.output.priority, c.to_priority) << c.speed;
    }
}

// Non-finite coordinates become 0 and a non-finite rotation, pitch or spacing returns to its
// default. Pixel counts are capped at 100000: the strip and ring drop to 100000, a 65536 by 65536
// matrix keeps 65536 columns and one row, and 300 by 400 keeps 333 rows because 300 times 333 is
// 99900 while 300 times 334 is 100200.
TEST(RigStore, NormaliseReplacesNonFiniteNumbersAndAbsurdPixelCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    model::Fixture bad_strip = strip(1, "S", 4294967295u);
    bad_strip.origin = {nan, 2, -inf};
    bad_strip.rotation = inf;
    std::get<model::StripShape>(std::get<model::PixelBody>(bad_strip.body).shape).pitch = nan;
    model::Fixture ring = strip(2, "R", 1);
    std::get<model::PixelBody>(ring.body).shape = model::RingShape{200000, inf};
    model::Fixture matrix = strip(3, "M", 1);
    std::get<model::PixelBody>(matrix.body).shape =
        model::MatrixShape{65536, 65536, 0.5f, model::Wiring::zigzag, model::StartCorner::top_left};
    model::Fixture wide = strip(4, "W", 1);
    std::get<model::PixelBody>(wide.body).shape =
        model::MatrixShape{300, 400, 1, model::Wiring::progressive, model::StartCorner::top_left};
    model::Fixture heads = dimmer(5, "H");
    std::get<model::DmxBody>(heads.body).mode.heads = {{1, nan, 3}};
    // The largest strip fixture editing makes stays as it is.
    const model::Fixture largest = at(strip(6, "L", 100000), 1, 1);

    Rig rig = default_rig();
    rig.project.fixtures = {bad_strip, ring, matrix, wide, heads, largest};
    normalise_rig(rig);

    model::Fixture fixed_strip = strip(1, "S", 100000);
    fixed_strip.origin = {0, 2, 0};
    model::Fixture fixed_ring = strip(2, "R", 1);
    std::get<model::PixelBody>(fixed_ring.body).shape = model::RingShape{100000, 1.0f};
    model::Fixture fixed_matrix = strip(3, "M", 1);
    std::get<model::PixelBody>(fixed_matrix.body).shape =
        model::MatrixShape{65536, 1, 0.5f, model::Wiring::zigzag, model::StartCorner::top_left};
    model::Fixture fixed_wide = strip(4, "W", 1);
    std::get<model::PixelBody>(fixed_wide.body).shape =
        model::MatrixShape{300, 333, 1, model::Wiring::progressive, model::StartCorner::top_left};
    model::Fixture fixed_heads = dimmer(5, "H");
    std::get<model::DmxBody>(fixed_heads.body).mode.heads = {{1, 0, 3}};
    const std::vector<model::Fixture> expected = {fixed_strip, fixed_ring,  fixed_matrix,
                                                  fixed_wide,  fixed_heads, largest};
    EXPECT_EQ(rig.project.fixtures, expected);
}

// No file is no error: the default rig comes back. A folder in the file's place is an error.
TEST_F(RigFolder, MissingFileIsTheDefaultRigAndAFolderIsAnError) {
    const auto missing = load_rig(rig_path(), kNameOnly);
    ASSERT_TRUE(missing) << missing.message();
    EXPECT_EQ(*missing, default_rig());

    fs::create_directories(rig_path());
    const auto folder = load_rig(rig_path(), kNameOnly);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.message(), "Is a directory (os error 21)");
}

// The quotes in the name test escaping in the written text.
TEST_F(RigFolder, SaveWritesTheFileWholeAndLoadsBack) {
    const Rig rig =
        named("Round \"trip\"", 2.5f, {false, 150, true, model::Ipv4Address{{10, 0, 0, 7}}, true});
    ASSERT_TRUE(save_rig(rig, rig_path(), kNameOnly));
    // Pretty text with project, speed and output in that order and no newline at the end.
    EXPECT_EQ(read_text(rig_path()),
              "{\n"
              "  \"project\": {\n"
              "    \"name\": \"Round \\\"trip\\\"\",\n"
              "    \"format_version\": 1\n"
              "  },\n"
              "  \"speed\": 2.5,\n"
              "  \"output\": {\n"
              "    \"sacn\": false,\n"
              "    \"priority\": 150,\n"
              "    \"artnet\": true,\n"
              "    \"artnet_to\": \"10.0.0.7\",\n"
              "    \"artnet_from_one\": true\n"
              "  }\n"
              "}");
    // The temporary file used during the save is gone afterwards.
    EXPECT_FALSE(fs::exists(rig_path().string() + ".tmp"));
    const auto loaded = load_rig(rig_path(), kNameOnly);
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(*loaded, rig);

    // A second save replaces the first.
    ASSERT_TRUE(save_rig(default_rig(), rig_path(), kNameOnly));
    EXPECT_EQ(*load_rig(rig_path(), kNameOnly), default_rig());
    // After two saves the app folder holds exactly one entry, the rig file itself.
    EXPECT_EQ(fs::directory_iterator(rig_path().parent_path()) == fs::directory_iterator(), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(rig_path().parent_path()), {}), 1);
}

// A half-written file fails with a line and column in its message.
TEST_F(RigFolder, AnUnreadableFileIsKeptBeforeTheSaveReplacesIt) {
    fs::create_directories(rig_path().parent_path());
    write_text(rig_path(), "{\"project\": {\"name\": \"half");
    const auto loaded = load_rig(rig_path(), kNameOnly);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.message().find(" at line 1 column "), std::string::npos) << loaded.message();

    const fs::path kept = rig_path().string() + ".unreadable";
    // The first save keeps the bad file aside; the second finds the readable rig the first wrote,
    // so nothing more is kept.
    for (int save = 0; save < 2; ++save) {  // kept once, however many saves follow
        ASSERT_TRUE(save_rig(default_rig(), rig_path(), kNameOnly));
        EXPECT_EQ(read_text(kept), "{\"project\": {\"name\": \"half");
        EXPECT_FALSE(fs::exists(kept.string() + ".2"));
    }
    EXPECT_EQ(*load_rig(rig_path(), kNameOnly), default_rig());

    // A different unreadable file later gets a name of its own; the first stays.
    write_text(rig_path(), "[]");
    ASSERT_TRUE(save_rig(default_rig(), rig_path(), kNameOnly));
    EXPECT_EQ(read_text(kept), "{\"project\": {\"name\": \"half");
    EXPECT_EQ(read_text(kept.string() + ".2"), "[]");
}

// What stands at rig.json in place of a file this program could read.
struct NotAPlainFile {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
};

// Each case starts from an empty app folder, so kept names from the previous case cannot
// interfere.
TEST_F(RigFolder, OnlyAPlainFileOfASaneSizeIsReadAndTheRestIsKeptAside) {
    const NotAPlainFile cases[] = {
        {"named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "rig.json is not a regular file"},
        {"link to a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         "rig.json is not a regular file"},
        {"huge file",
         [](const fs::path& at) {
             write_text(at, "");
             // One byte over the limit the loader refuses.
             fs::resize_file(at, max_rig_file_size + 1);  // sparse: no disk used
         },
         "rig.json is larger than 64 MiB"},
    };
    for (const NotAPlainFile& c : cases) {
        fs::remove_all(rig_path().parent_path());
        fs::create_directories(rig_path().parent_path());
        c.make(rig_path());
        const auto loaded = load_rig(rig_path(), kNameOnly);
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.message(), c.reason) << c.what;

        ASSERT_TRUE(save_rig(named("B"), rig_path(), kNameOnly)) << c.what;
        EXPECT_EQ(*load_rig(rig_path(), kNameOnly), named("B")) << c.what;
        const fs::path kept = rig_path().string() + ".unreadable";
        // symlink_status, so a kept link counts even when what it points at is a device.
        EXPECT_TRUE(fs::symlink_status(kept).type() != fs::file_type::not_found) << c.what;
        // A second save finds a readable rig and keeps nothing more.
        ASSERT_TRUE(save_rig(named("C"), rig_path(), kNameOnly)) << c.what;
        EXPECT_FALSE(fs::exists(kept.string() + ".2")) << c.what;
    }
}

// The file belongs to the test's user with owner-only access, while both folders go to uid 65534,
// so the child can move the file but not read it.
TEST_F(RigFolder, AFileOfAnotherOwnerThatCannotBeReadIsMovedAsideBeforeTheSave) {
    constexpr unsigned nobody = 65534;
    const fs::path folder = rig_path().parent_path();
    fs::create_directories(folder);
    write_text(rig_path(), "{\"project\": {\"name\": \"root's\"}}");
    fs::permissions(rig_path(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(::chown(folder_.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);

    // The child returns 1 if the load does not fail with permission denied, 2 if the save fails,
    // and 0 otherwise.
    const auto saved = run_as_user(nobody, [&] {
        const auto loaded = load_rig(rig_path(), kNameOnly);
        if (loaded || loaded.message() != "Permission denied (os error 13)") {
            return 1;
        }
        const auto result = save_rig(named("B"), rig_path(), kNameOnly);
        if (!result) {
            std::fprintf(stderr, "save failed: %s\n", result.message().c_str());
            return 2;
        }
        return 0;
    });
    // No result means no child could be run as that user, so the test is skipped instead of
    // failed.
    if (!saved) {
        GTEST_SKIP() << "cannot run a child as another user";
    }
    ASSERT_EQ(*saved, 0);
    EXPECT_EQ(*load_rig(rig_path(), kNameOnly), named("B"));
    // The unreadable file was kept aside with its content unchanged.
    EXPECT_EQ(read_text(rig_path().string() + ".unreadable"),
              "{\"project\": {\"name\": \"root's\"}}");
}

TEST_F(RigFolder, SaveIntoAPlaceThatCannotBeWritten) {
    // The folder's place is taken by a file: the folder cannot be made.
    write_text(folder_ / "com.quillmark.app", "x");
    const auto no_folder = save_rig(default_rig(), rig_path(), kNameOnly);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.message(), "Not a directory (os error 20)");
    fs::remove(folder_ / "com.quillmark.app");

    // Once the way is clear, the next save makes the folder and the file.
    ASSERT_TRUE(save_rig(named("B"), rig_path(), kNameOnly));
    // The temporary file is gone once the save has succeeded.
    EXPECT_FALSE(fs::exists(rig_path().parent_path() / "rig.json.tmp"));
    EXPECT_EQ(*load_rig(rig_path(), kNameOnly), named("B"));
}

// A save that fails midway, as on a full disk, leaves the last good file as it was and no
// temporary file beside it.
TEST_F(RigFolder, ASaveThatFailsMidwayLeavesTheLastFileAndNoTemporaryOne) {
    ASSERT_TRUE(save_rig(named("A"), rig_path(), kNameOnly));
    const std::string before = read_text(rig_path());
    // Files may grow only so far in this process: the write fails past it.
    rlimit limit{};
    // The current limit is kept so it can be restored right after the save.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{4096, limit.rlim_max};
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail with an error instead of
    // ending the process.
    const auto old_action = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // A 64 KiB name makes the text far larger than the 4096-byte limit.
    const auto saved = save_rig(named(std::string(64 * 1024, 'x')), rig_path(), kNameOnly);
    // Limit and signal action are restored before any assertion can return early.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_action);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.message(), "File too large (os error 27)");
    EXPECT_EQ(read_text(rig_path()), before);
    EXPECT_FALSE(fs::exists(rig_path().parent_path() / "rig.json.tmp"));
}

// A folder where the temporary file goes never blocks a save: it is moved aside whole, by the
// rule of a folder named like the rig, and the first save succeeds.
TEST_F(RigFolder, AFolderAtTheTemporaryNameIsKeptAsideAndTheSaveSucceeds) {
    // Folders found at the temporary name are kept under ".unreadable" added to that name.
    const fs::path temporary = rig_path().parent_path() / "rig.json.tmp";
    const fs::path kept = temporary.string() + ".unreadable";
    struct Case {
        const char* name;
        std::optional<std::string> file;  // a file inside the folder
    };
    const Case cases[] = {{"an empty folder", std::nullopt}, {"a folder holding a file", "mine"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(temporary);
        if (c.file) {
            write_text(temporary / "notes", *c.file);
        }
        const auto saved = save_rig(named("B"), rig_path(), kNameOnly);
        ASSERT_TRUE(saved) << saved.message();
        EXPECT_EQ(*load_rig(rig_path(), kNameOnly), named("B"));
        // Nothing at all, not even a dangling link, stays at the temporary name.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
        ASSERT_TRUE(fs::is_directory(kept));
        if (c.file) {
            EXPECT_EQ(read_text(kept / "notes"), *c.file);
        } else {
            EXPECT_TRUE(fs::is_empty(kept));
        }
        // The next folder there is kept beside the first, never over it.
        fs::create_directories(temporary);
        ASSERT_TRUE(save_rig(named("C"), rig_path(), kNameOnly));
        EXPECT_EQ(*load_rig(rig_path(), kNameOnly), named("C"));
        EXPECT_TRUE(fs::is_directory(kept.string() + ".2"));
        // The first kept folder keeps its content after the second is kept beside it.
        EXPECT_EQ(c.file.has_value(), fs::exists(kept / "notes"));
    }
}

// A folder named rig.json reads as no rig: it is moved aside whole, never over a name already
// kept, so the first save succeeds.
TEST_F(RigFolder, AFolderNamedLikeTheRigIsKeptAsideAndTheSaveSucceeds) {
    fs::create_directories(rig_path() / "inside");
    write_text(rig_path() / "inside" / "notes", "mine");
    const fs::path kept = rig_path().string() + ".unreadable";
    // A name already taken among the kept names makes the folder go to ".2" instead.
    write_text(kept, "kept before");
    const auto loaded = load_rig(rig_path(), kNameOnly);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.message(), "Is a directory (os error 21)");

    const auto saved = save_rig(named("B"), rig_path(), kNameOnly);
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_EQ(*load_rig(rig_path(), kNameOnly), named("B"));
    EXPECT_EQ(read_text(kept), "kept before");
    EXPECT_EQ(read_text(fs::path(kept.string() + ".2") / "inside" / "notes"), "mine");
    ASSERT_TRUE(save_rig(named("C"), rig_path(), kNameOnly));
    // The third save finds a readable rig, so it keeps nothing more.
    EXPECT_FALSE(fs::exists(kept.string() + ".3"));
}

// A link planted where the temporary file goes is removed, never written through.
TEST_F(RigFolder, ALinkPlantedAsTheTemporaryFileIsNeverFollowed) {
    fs::create_directories(rig_path().parent_path());
    const fs::path victim = folder_ / "victim";
    write_text(victim, "precious");
    const fs::path temporary = rig_path().parent_path() / "rig.json.tmp";
    // Once with a link to an existing file and once with a link to a path that does not exist.
    for (const fs::path& target : {victim, folder_ / "absent"}) {
        fs::create_symlink(target, temporary);
        const auto saved = save_rig(named("B"), rig_path(), kNameOnly);
        ASSERT_TRUE(saved) << saved.message();
        EXPECT_EQ(*load_rig(rig_path(), kNameOnly), named("B"));
        // The rig ends up as a regular file, not as a link.
        EXPECT_EQ(fs::symlink_status(rig_path()).type(), fs::file_type::regular);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
    EXPECT_EQ(read_text(victim), "precious");
    // The dangling link's target was never created by writing through it.
    EXPECT_FALSE(fs::exists(folder_ / "absent"));
}

// Uses the codec save_rig and load_rig pick when none is given, so every field of the project goes
// through the file.
TEST_F(RigFolder, AWholeRigRoundTripsThroughTheFile) {
    Rig rig = default_rig();
    rig.speed = 0.25f;
    rig.output = {true, 200, true, std::nullopt, true};
    model::Fixture strip_one = at(strip(1, "Strip 1", 60, model::ColorOrder::rgbw), 1, 1);
    strip_one.origin = {1.5f, -2, 0.1f};
    strip_one.rotation = 90;
    rig.project.fixtures = {strip_one, at(dimmer(2, "Dimmer 1"), 2, 512), strip(3, "Strip 2", 1)};
    ASSERT_TRUE(save_rig(rig, rig_path()));
    const std::string text = read_text(rig_path());
    // The saved bytes equal write_rig_pretty, begin with the project key and have no trailing
    // newline.
    EXPECT_EQ(text, write_rig_pretty(rig));
    EXPECT_EQ(text.rfind("{\n  \"project\": {", 0), 0u);
    EXPECT_NE(text.back(), '\n');
    const auto loaded = load_rig(rig_path());
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(*loaded, rig);
}

// Loading alone returns the rig as saved; normalise_rig is called on it separately before the
// comparison.
TEST_F(RigFolder, ALoadedRigIsNormalisedToTheToolsFixtures) {
    // A strip with a controller on its patch, a fixture of another kind and one without a
    // def_id, with a group beside them.
    Rig rig = default_rig();
    model::Fixture kept = at(strip(1, "Strip 1", 4), 3, 7);
    kept.patch->controller = model::Id{};
    model::Fixture other = strip(2, "Other", 4);
    other.def_id = "someone/else";
    model::Fixture bare = strip(3, "Bare", 4);
    bare.def_id.clear();
    rig.project.fixtures = {other, kept, bare};
    rig.project.groups.push_back({});
    rig.output.priority = 255;
    ASSERT_TRUE(save_rig(rig, rig_path()));

    auto loaded = load_rig(rig_path());
    ASSERT_TRUE(loaded) << loaded.message();
    normalise_rig(*loaded);
    Rig expected = default_rig();
    kept.patch->controller.reset();
    expected.project.fixtures = {kept};
    // The 255 saved for priority is held at 200 by normalise_rig.
    expected.output.priority = 200;
    EXPECT_EQ(*loaded, expected);
}

}  // namespace
}  // namespace quillmark
