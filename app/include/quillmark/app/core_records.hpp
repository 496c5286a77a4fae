#pragma once

// The driver's, rig store's and output thread's records the core works on.
// Temporary: stand-ins with their names and shapes until those pieces land.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "quillmark/keypad.hpp"
#include "varnel/model/ipv4.hpp"
#include "varnel/model/json/value.hpp"
#include "varnel/model/project.hpp"
#include "varnel/model/result.hpp"

namespace quillmark {

struct OutputSettings {
    bool sacn = true;
    std::uint8_t priority = 100;
    bool artnet = false;
    std::optional<varnel::model::Ipv4Address> artnet_to{};
    bool artnet_from_one = false;
    bool operator==(const OutputSettings&) const = default;
};

struct Rig {
    varnel::model::Project project{};
    float speed = 1.0f;
    OutputSettings output{};
    bool operator==(const Rig&) const = default;
};

enum class ChaseKind : std::uint8_t { white, rgbw, rainbow };
struct SourceOff {
    bool operator==(const SourceOff&) const = default;
};
struct SourceChase {
    ChaseKind chase = ChaseKind::white;
    bool operator==(const SourceChase&) const = default;
};
struct SourceCheck {
    bool operator==(const SourceCheck&) const = default;
};
using Source = std::variant<SourceOff, SourceChase, SourceCheck>;

enum class CheckMode : std::uint8_t { pixel, channel };
enum class CheckColor : std::uint8_t { all, red, green, blue, white };

struct Check {
    CheckMode mode = CheckMode::pixel;
    CheckColor color = CheckColor::all;
    float level = 100.0f;
    std::uint64_t pixel = 0;
    std::uint16_t universe = 1;
    std::uint16_t address = 1;
    bool operator==(const Check&) const = default;
};

class HeldLevels {
  public:
    void set(ChannelAddress channel, std::uint8_t level) { levels_[channel] = level; }
    void clear() { levels_.clear(); }
    bool empty() const { return levels_.empty(); }
    std::size_t size() const { return levels_.size(); }
    template <typename F>
    void for_each(F&& f) const {
        for (const auto& [channel, level] : levels_) {
            f(channel, level);
        }
    }
    bool operator==(const HeldLevels&) const = default;

  private:
    std::map<ChannelAddress, std::uint8_t> levels_;
};

struct TestState {
    std::vector<ChannelAddress> last_selection;
    HeldLevels held;
    std::uint16_t keypad_universe = 0;
    Check check;
    double chase_phase = 0.0;
    Source source = SourceOff{};
    bool operator==(const TestState&) const = default;
};

struct LiveState {
    Rig rig;
    TestState test;
};

struct CheckPixel {
    std::uint64_t number = 0;
    std::uint64_t count = 0;
    bool operator==(const CheckPixel&) const = default;
};

struct CheckStep {
    std::string label;
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    std::optional<CheckPixel> pixel;
    bool operator==(const CheckStep&) const = default;
};

struct OutputStatus {
    std::vector<std::uint16_t> universes;
    std::optional<std::string> error;
    std::optional<CheckStep> check;
    std::vector<std::uint8_t> preview;
    bool operator==(const OutputStatus&) const = default;
};

template <typename T>
class MarkedMutex {
  public:
    class Guard {
      public:
        Guard(Guard&&) = delete;
        T& operator*() { return owner_.value_; }
        T* operator->() { return &owner_.value_; }
        bool marked() const { return owner_.marked_; }

      private:
        friend class MarkedMutex;
        explicit Guard(MarkedMutex& owner) : owner_(owner), lock_(owner.mutex_) {}
        MarkedMutex& owner_;
        std::unique_lock<std::mutex> lock_;
    };
    explicit MarkedMutex(T value) : value_(std::move(value)) {}
    Guard lock() { return Guard(*this); }
    bool marked() const { return marked_; }

  private:
    std::mutex mutex_;
    bool marked_ = false;
    T value_;
};

struct SharedOutput {
    explicit SharedOutput(LiveState live) : state(std::move(live)), status(OutputStatus{}) {}
    MarkedMutex<LiveState> state;
    MarkedMutex<OutputStatus> status;
    std::atomic<bool> stop_requested{false};
};

class OutputHandle {
  public:
    explicit OutputHandle(std::shared_ptr<SharedOutput> shared) : shared_(std::move(shared)) {}
    SharedOutput& shared() const { return *shared_; }

  private:
    std::shared_ptr<SharedOutput> shared_;
};

OutputHandle start_output(LiveState live);
OutputStatus read_output_status(const OutputHandle& handle);

Rig default_rig();
varnel::model::Result<Rig> load_rig(const std::filesystem::path& path);
void normalise_rig(Rig& rig);
varnel::model::Result<void> save_rig(const Rig& rig, const std::filesystem::path& path);
varnel::model::Result<OutputSettings> read_output_settings(const varnel::model::json::Value& value);

using KeypadRunResult = std::variant<std::uint64_t, KeypadError>;
KeypadRunResult run_keypad_line(TestState& state, std::string_view text);
void step_check(Check& check, const varnel::model::Project& project, bool forward);

}  // namespace quillmark

namespace varnel::model::json {
class Writer;
}

namespace quillmark::pending {
// The project's JSON form and the fixture codec of the model, until they land.
void write_project(varnel::model::json::Writer& writer, const varnel::model::Project& project);
varnel::model::Result<varnel::model::Fixture> read_fixture(const varnel::model::json::Value& value);
}  // namespace quillmark::pending
