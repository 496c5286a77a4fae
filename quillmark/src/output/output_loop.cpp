/*
 * Runs the output side. Each tick renders a frame through the exchange, opens network senders when
 * there is something to send, ends streams for universes no longer sent, sends the rest, and
 * publishes the result to the shared status. run_output_loop calls start once, then tick and pace
 * until a stop is asked, then finish. OutputLinks carries state across ticks: the open senders,
 * the universes last sent, the last discovery and open attempt times, and the remembered open
 * failure.
 */
#include "quillmark/output_loop.hpp"

#include <algorithm>
#include <iterator>

#include "quillmark/base/secure_random.hpp"
#include "quillmark/output_status_json.hpp"

namespace quillmark {

namespace {

std::optional<udp::Ipv4Address> to_socket_address(
    const std::optional<varnel::model::Ipv4Address>& address) {
    if (!address) {
        return std::nullopt;
    }
    return udp::Ipv4Address{address->octets};
}

// Whether at least `interval` passed since `since`; an earlier reading never counts.
template <typename Duration>
bool elapsed(MonotonicTime since, MonotonicTime now, Duration interval) {
    return now >= since && now - since >= interval;
}

void keep_first(std::optional<std::string>& kept, std::string failure) {
    if (!kept) {
        kept = std::move(failure);
    }
}

}  // namespace

void apply_published_tick(OutputStatus& status, PublishedTick tick) {
    // The JSON is remade only when what it shows changed; the error counts only on ticks that
    // replace it, since other ticks keep the old one.
    const bool shown_changes = !status.status_json || status.universes != tick.universes ||
                               status.check != tick.check ||
                               (tick.replace_error && status.error != tick.error);
    status.universes = std::move(tick.universes);
    status.check = std::move(tick.check);
    if (tick.replace_error) {
        status.error = std::move(tick.error);
    }
    if (shown_changes) {
        status.status_json = std::make_shared<const std::string>(write_output_status(status));
    }
    // Preview order: a ready answer (the exchange's shared blank), else one built lazily from the
    // frame on first read, else a copy of the given bytes.
    if (tick.preview_answer) {
        status.preview_answer = std::move(tick.preview_answer);
    } else if (tick.preview_source) {
        status.preview_answer = PreviewAnswer::of_frame(*tick.preview_source);
    } else {
        status.preview_answer = PreviewAnswer::of_bytes(tick.preview);
    }
    status.preview = std::move(tick.preview);
    status.preview_source = std::move(tick.preview_source);
}

OutputLoop::OutputLoop(OutputClock& clock, SenderOpener& opener, OutputExchange& exchange)
    : clock_(clock), opener_(opener), exchange_(exchange) {}

bool OutputLoop::start(RandomSource& random) {
    links_.settings = exchange_.starting_settings();
    // Without random bytes for the source id there is no loop: run_output_loop returns at once.
    if (!random.fill(links_.cid)) {
        return false;
    }
    base::set_v4_bits(links_.cid);
    previous_tick_ = clock_.now();
    // The first pace sleeps one period from here.
    deadline_ = previous_tick_;
    return true;
}

bool OutputLoop::wants_open() const {
    const OutputSettings& settings = links_.settings;
    // With sACN wanted, a try happens only while neither sender is open, so once one of them
    // opened no further try is made under the same settings.
    if (settings.sacn) {
        return !links_.sacn_sender && !links_.artnet_sender;
    }
    return settings.artnet && !links_.artnet_sender;
}

bool OutputLoop::wanted_sender_closed() const {
    return (links_.settings.sacn && !links_.sacn_sender) ||
           (links_.settings.artnet && !links_.artnet_sender);
}

std::optional<std::string> OutputLoop::try_open(MonotonicTime now) {
    links_.last_open_attempt = now;
    std::optional<std::string> failure;
    const OutputSettings& settings = links_.settings;
    if (settings.sacn) {
        sacn::SacnConfig config{kSourceName, links_.cid, 1, settings.priority};
        auto opened = opener_.open_sacn(std::move(config));
        if (opened) {
            links_.sacn_sender.emplace(std::move(opened).value());
        } else {
            failure = "Can't open the network for sACN: " + opened.message();
        }
    }
    if (settings.artnet) {
        auto opened =
            opener_.open_artnet(to_socket_address(settings.artnet_to), settings.artnet_from_one);
        if (opened) {
            links_.artnet_sender.emplace(std::move(opened).value());
        } else {
            // When both fail, the Art-Net message replaces the sACN one; a try where both open
            // clears the remembered failure.
            failure = "Can't open the network for Art-Net: " + opened.message();
        }
    }
    links_.open_error = failure;
    return failure;
}

std::optional<std::string> OutputLoop::send_sacn(const TickFrame& frame,
                                                 const std::vector<std::uint16_t>& current,
                                                 const std::vector<std::uint16_t>& stopped,
                                                 MonotonicTime now) {
    sacn::SacnSender& sender = *links_.sacn_sender;
    std::optional<std::string> failure;
    if (auto ended = end_streams(sender, stopped); !ended) {
        failure = ended.message();
    }
    // No frame: every universe sent before is in `stopped` and has just been ended; the next
    // frame starts with discovery again.
    if (!frame) {
        links_.last_discovery.reset();
        return failure;
    }
    // Discovery goes out on the first frame after a start or a dark tick, and then once per
    // kDiscoveryInterval.
    if (!links_.last_discovery || elapsed(*links_.last_discovery, now, kDiscoveryInterval)) {
        auto sent = sacn::send_sacn_discovery(sender, current);
        if (!sent) {
            keep_first(failure, sent.message());
        }
        links_.last_discovery = now;
    }
    if (auto sent = sacn::send_sacn_universes(sender, frame_data_); !sent) {
        keep_first(failure, sent.message());
    }
    return failure;
}

std::optional<std::string> OutputLoop::send_artnet(const TickFrame& frame,
                                                   const std::vector<std::uint16_t>& stopped) {
    artnet::ArtnetSender& sender = *links_.artnet_sender;
    std::optional<std::string> failure;
    if (auto ended = end_streams(sender, stopped); !ended) {
        failure = ended.message();
    }
    // No frame: the universes were all in `stopped`, so ending them was the whole tick.
    if (frame) {
        if (auto sent = artnet::send_artnet_universes(sender, frame_data_); !sent) {
            keep_first(failure, sent.message());
        }
    }
    return failure;
}

void OutputLoop::tick() {
    MonotonicTime now = clock_.now();
    double since_last =
        now > previous_tick_ ? std::chrono::duration<double>(now - previous_tick_).count() : 0.0;
    previous_tick_ = now;

    RenderedTick rendered = exchange_.render_tick(since_last);

    // New settings end every stream on the old senders and clear the retry timer and failure, so
    // the next tick with a frame tries to open at once.
    if (rendered.settings != links_.settings) {
        (void)end_all_streams(links_);
        links_.settings = rendered.settings;
        links_.last_open_attempt.reset();
        links_.open_error.reset();
    }

    // With no frame (the source is off and nothing is held) `current` stays empty, so every
    // universe sent last tick is stopped below and its stream ended by its sender.
    std::vector<std::uint16_t> current;
    frame_data_.clear();
    if (rendered.frame) {
        current.reserve(rendered.frame->universes.size());
        for (const auto& [universe, bytes] : rendered.frame->universes) {
            current.push_back(universe);
            frame_data_.push_back({universe, bytes});
        }
    }

    std::optional<std::string> tick_error;
    // Senders open only when there is something to send, and a failed try waits kOpenRetryInterval
    // before the next.
    if (!current.empty() && wants_open() &&
        (!links_.last_open_attempt ||
         elapsed(*links_.last_open_attempt, now, kOpenRetryInterval))) {
        tick_error = try_open(now);
    }

    std::vector<std::uint16_t> stopped;
    // set_difference needs both lists ascending, and sent is last tick's current, so this rests on
    // the frame listing universes in ascending order. Example: sent 1,2,3 and current 2,3,4 give
    // stopped 1.
    std::set_difference(links_.sent.begin(), links_.sent.end(), current.begin(), current.end(),
                        std::back_inserter(stopped));

    std::optional<std::string> send_failure;
    if (links_.sacn_sender) {
        send_failure = send_sacn(rendered.frame, current, stopped, now);
    }
    if (links_.artnet_sender) {
        if (auto failure = send_artnet(rendered.frame, stopped)) {
            keep_first(send_failure, std::move(*failure));
        }
    }

    // An open failure of this tick outranks a send failure.
    if (send_failure && !tick_error) {
        tick_error = "Sending failed: " + *send_failure;
    }
    // A remembered open failure is shown again whenever there is something to send and the
    // sender it concerns is still closed, also on ticks with no new try; a tick with nothing to
    // send clears it from the status, and this tick's own failure goes first.
    if (!tick_error && !current.empty() && links_.open_error && wanted_sender_closed()) {
        tick_error = links_.open_error;
    }

    if (links_.sacn_sender || links_.artnet_sender) {
        // With no sender open nothing went out, so no universe counts as sent and none is ended
        // next tick.
        links_.sent = current;
    } else {
        links_.sent.clear();
    }

    PublishedTick published;
    published.universes = links_.sent;
    published.check = std::move(rendered.check);
    published.preview = std::move(rendered.preview);
    if (rendered.frame && rendered.preview_layout) {
        published.preview_source = PreviewSource{rendered.frame.shared(), rendered.preview_layout};
    }
    // A tick with a frame and no error leaves the shown error as it was; a dark tick always clears
    // it.
    published.replace_error = !rendered.frame || tick_error.has_value();
    published.error = std::move(tick_error);
    exchange_.publish_tick(std::move(published));
}

void OutputLoop::pace() {
    // Deadlines advance by a fixed period so ticks keep their rate; a late tick resets the
    // deadline to now instead of running quick catch-up ticks.
    deadline_ += kTickPeriod;
    MonotonicTime now = clock_.now();
    if (deadline_ > now) {
        clock_.sleep_until(deadline_);
    } else {
        deadline_ = now;
    }
}

void OutputLoop::finish() {
    (void)end_all_streams(links_);
    links_ = OutputLinks{};
}

void run_output_loop(OutputLoop& loop, RandomSource& random,
                     const std::atomic<bool>& stop_requested) {
    if (!loop.start(random)) {
        return;
    }
    while (!stop_requested.load(std::memory_order_relaxed)) {
        loop.tick();
        loop.pace();
    }
    loop.finish();
}

}  // namespace quillmark
