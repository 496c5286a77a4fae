/*
 * Drives OutputLoop tick by tick with the fakes from output_fakes.hpp and compares every datagram
 * with packets built by its helpers. Within a tick the tests expect discovery first, then sACN per
 * universe ascending, then Art-Net. They pin when senders open, close and reopen. They cover how
 * streams end when a universe drops out, a frame is missing, settings change or the loop finishes.
 * They check which error text the status shows after open and send failures. The last tests cover
 * pacing and run_output_loop's early returns.
 */
#include <gtest/gtest.h>

#include "output_fakes.hpp"
#include "quillmark/output_loop.hpp"

namespace quillmark::testing {
namespace {

// Default settings with Art-Net also on. The default already sends sACN, which the Art-Net-only
// test has to switch off.
OutputSettings both_on() {
    OutputSettings settings;
    settings.artnet = true;
    return settings;
}

class OutputLoopTest : public ::testing::Test {
  protected:
    // Sets both the starting settings and those every tick reports, so a test that leaves settings
    // alone sees no settings change on its first tick.
    void start(OutputSettings settings = {}) {
        exchange.starting = settings;
        exchange.next.settings = settings;
        ASSERT_TRUE(loop.start(random));
    }
    // The frame stays in exchange.next for every later tick until replaced.
    void tick_with(std::optional<Frame> frame) {
        exchange.next.frame = std::move(frame);
        loop.tick();
    }
    // Sets time absolutely from kStart rather than adding to it, so each offset reads as time
    // since start.
    void tick_at(std::chrono::milliseconds since_start, std::optional<Frame> frame) {
        clock.time = kStart + since_start;
        tick_with(std::move(frame));
    }
    std::vector<Wire> sent() { return take(*opener.log); }

    FakeClock clock;
    FakeOpener opener;
    FakeExchange exchange;
    FixedRandom random;
    OutputLoop loop{clock, opener, exchange};
};

TEST_F(OutputLoopTest, FirstTickOpensAnnouncesAndSendsEveryUniverseAscending) {
    start();
    tick_with(frame_of({{3, 30}, {1, 10}, {2, 20}}));

    // The first render gets interval 0.0 and the next gets the 25 ms since. Discovery and status
    // list universes sorted although the frame gave 3, 1, 2. sACN sequences start at 0 per
    // universe.
    EXPECT_EQ(exchange.intervals, std::vector<double>{0.0});
    EXPECT_EQ(sent(),
              (std::vector<Wire>{discovery({1, 2, 3}), sacn_data(1, 0, filled(10)),
                                 sacn_data(2, 0, filled(20)), sacn_data(3, 0, filled(30))}));
    EXPECT_EQ(exchange.status.universes, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(exchange.status.error, std::nullopt);

    tick_at(25ms, frame_of({{1, 11}, {2, 21}, {3, 31}}));
    EXPECT_DOUBLE_EQ(exchange.intervals.back(), 0.025);
    EXPECT_EQ(sent(), (std::vector<Wire>{sacn_data(1, 1, filled(11)), sacn_data(2, 1, filled(21)),
                                         sacn_data(3, 1, filled(31))}));
    EXPECT_EQ(opener.opens, std::vector<std::string>{"sACN"});
}

TEST_F(OutputLoopTest, NothingOpensWithoutSomethingToSend) {
    start(both_on());
    tick_with(std::nullopt);
    // A missing frame and a frame without universes both leave every sender closed.
    tick_at(25ms, Frame{});
    EXPECT_TRUE(opener.opens.empty());
    EXPECT_TRUE(exchange.status.universes.empty());

    OutputSettings off;
    // Default settings with sACN off have neither protocol on, so a frame with a universe still
    // opens nothing.
    off.sacn = false;
    exchange.next.settings = off;
    tick_at(50ms, frame_of({{1, 1}}));
    EXPECT_TRUE(opener.opens.empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(exchange.status.universes.empty());
}

TEST_F(OutputLoopTest, ArtnetAloneSendsNoSacnTraffic) {
    OutputSettings settings;
    settings.sacn = false;
    settings.artnet = true;
    start(settings);
    tick_with(frame_of({{2, 5}, {1, 4}}));
    EXPECT_EQ(opener.opens, std::vector<std::string>{"Art-Net"});
    // ArtDmx sequences start at 1, where sACN starts at 0.
    EXPECT_EQ(sent(), (std::vector<Wire>{artdmx(1, 1, filled(4)), artdmx(2, 1, filled(5))}));
}

TEST_F(OutputLoopTest, UniverseDroppingOutIsEndedOnBothProtocols) {
    start(both_on());
    tick_with(frame_of({{1, 10}, {2, 20}}));
    sent();

    tick_at(25ms, frame_of({{2, 22}}));
    // Universe 1 left the frame, so it gets three terminated sACN packets (sequences 1 to 3) and
    // one all-zero ArtDmx. Universe 2 carries on at its own next sequence. Every sACN packet goes
    // before any Art-Net one.
    EXPECT_EQ(sent(), (std::vector<Wire>{sacn_end(1, 1), sacn_end(1, 2), sacn_end(1, 3),
                                         sacn_data(2, 1, filled(22)), artdmx(1, 2, filled(0)),
                                         artdmx(2, 2, filled(22))}));
    EXPECT_EQ(exchange.status.universes, std::vector<std::uint16_t>{2});
}

TEST_F(OutputLoopTest, FramelessTickEndsStreamsOnceAndKeepsSendersOpen) {
    start(both_on());
    tick_with(frame_of({{1, 10}}));
    sent();

    tick_at(25ms, std::nullopt);
    // A missing frame ends every stream once. The second frameless tick sends nothing.
    EXPECT_EQ(sent(), (std::vector<Wire>{sacn_end(1, 1), sacn_end(1, 2), sacn_end(1, 3),
                                         artdmx(1, 2, filled(0))}));
    EXPECT_TRUE(exchange.status.universes.empty());
    tick_at(50ms, std::nullopt);
    EXPECT_TRUE(sent().empty());

    // Frames return: announced again at once, on the same senders.
    tick_at(75ms, frame_of({{1, 12}}));
    // Sequences continue from where the ends left them (sACN 4, Art-Net 3), which shows the same
    // senders stayed open.
    EXPECT_EQ(sent(), (std::vector<Wire>{discovery({1}), sacn_data(1, 4, filled(12)),
                                         artdmx(1, 3, filled(12))}));
    EXPECT_EQ(opener.opens, (std::vector<std::string>{"sACN", "Art-Net"}));
}

TEST_F(OutputLoopTest, SettingsChangeEndsClosesAndReopensInTheSameTick) {
    start(both_on());
    tick_with(frame_of({{1, 10}}));
    sent();

    OutputSettings changed = both_on();
    changed.priority = 150;
    exchange.next.settings = changed;
    tick_at(25ms, frame_of({{1, 11}}));
    // The old streams end on the old senders. Then both reopen in the same tick with sequences
    // back at 0 and 1, and the sACN packets carry the new priority 150.
    EXPECT_EQ(sent(),
              (std::vector<Wire>{sacn_end(1, 1), sacn_end(1, 2), sacn_end(1, 3),
                                 artdmx(1, 2, filled(0)), discovery({1}),
                                 sacn_data(1, 0, filled(11), 150), artdmx(1, 1, filled(11))}));
    EXPECT_EQ(opener.opens, (std::vector<std::string>{"sACN", "Art-Net", "sACN", "Art-Net"}));
}

TEST_F(OutputLoopTest, DiscoveryEveryTenSeconds) {
    start();
    tick_with(frame_of({{1, 1}}));
    sent();
    // Discovery is due exactly 10000 ms after the last one, so the tick at 9999 ms sends data
    // only.
    tick_at(9999ms, frame_of({{1, 1}}));
    EXPECT_EQ(sent(), std::vector<Wire>{sacn_data(1, 1, filled(1))});
    tick_at(10000ms, frame_of({{1, 1}}));
    EXPECT_EQ(sent(), (std::vector<Wire>{discovery({1}), sacn_data(1, 2, filled(1))}));

    // An empty frame on an open sender still announces, with an empty list.
    tick_at(20000ms, Frame{});
    // In this tick, universe 1's ends come before the discovery with an empty list.
    EXPECT_EQ(sent(),
              (std::vector<Wire>{sacn_end(1, 3), sacn_end(1, 4), sacn_end(1, 5), discovery({})}));
}

TEST_F(OutputLoopTest, FailedOpenIsRetriedAtMostOnceASecond) {
    opener.sacn_failure = "Network is down (os error 100)";
    start();
    tick_with(frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error,
              "Can't open the network for sACN: Network is down (os error 100)");
    // The ticks at 975 and 999 ms fall within a second of the failed open at 0 ms, so no open is
    // tried. 1000 ms is the first tick where a retry is due.
    tick_at(975ms, frame_of({{1, 1}}));
    tick_at(999ms, frame_of({{1, 1}}));
    EXPECT_EQ(opener.opens.size(), 1u);
    EXPECT_TRUE(exchange.status.universes.empty());

    opener.sacn_failure.reset();
    tick_at(1000ms, frame_of({{1, 1}}));
    EXPECT_EQ(opener.opens.size(), 2u);
    // The reopened sender announces at once and starts sACN at sequence 0.
    EXPECT_EQ(sent(), (std::vector<Wire>{discovery({1}), sacn_data(1, 0, filled(1))}));
    // The text of the failure stays until a frameless tick.
    EXPECT_EQ(exchange.status.error,
              "Can't open the network for sACN: Network is down (os error 100)");
    tick_at(1025ms, std::nullopt);
    EXPECT_EQ(exchange.status.error, std::nullopt);
}

TEST_F(OutputLoopTest, FramelessTickClearsARememberedOpenFailureUntilAFrameWantsItAgain) {
    opener.sacn_failure = "Too many open files (os error 24)";
    start();
    tick_with(frame_of({{1, 1}}));
    const std::string text = "Can't open the network for sACN: Too many open files (os error 24)";
    EXPECT_EQ(exchange.status.error, text);

    // Blackout: nothing is wanted, so nothing is wrong, however long it lasts.
    tick_at(25ms, std::nullopt);
    EXPECT_EQ(exchange.status.error, std::nullopt);
    tick_at(3000ms, std::nullopt);
    EXPECT_EQ(exchange.status.error, std::nullopt);
    // A frame without universes wants nothing on the network either.
    tick_at(3025ms, Frame{});
    EXPECT_EQ(exchange.status.error, std::nullopt);
    // Neither the frameless ticks nor the empty frame tried to open.
    EXPECT_EQ(opener.opens.size(), 1u);

    // Output is wanted again: the retry fails and shows; until the next try is due the
    // remembered text shows without one.
    tick_at(3050ms, frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error, text);
    EXPECT_EQ(opener.opens.size(), 2u);
    tick_at(3075ms, std::nullopt);
    tick_at(3100ms, frame_of({{1, 1}}));
    EXPECT_EQ(opener.opens.size(), 2u) << "no retry within the second";
    EXPECT_EQ(exchange.status.error, text);
    EXPECT_TRUE(sent().empty());
}

TEST_F(OutputLoopTest, OpenFailureStaysShownWhileTheWantedSenderStaysClosed) {
    opener.artnet_failure = "Address in use (os error 98)";
    start(both_on());
    tick_with(frame_of({{1, 1}}));
    const std::string text = "Can't open the network for Art-Net: Address in use (os error 98)";
    EXPECT_EQ(exchange.status.error, text);
    // Art-Net failing to open does not stop sACN from opening and sending in the same tick.
    EXPECT_EQ(sent(), (std::vector<Wire>{discovery({1}), sacn_data(1, 0, filled(1))}));
    // sACN sending cleanly does not hide that Art-Net is closed.
    tick_at(25ms, frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error, text);

    // Blackout clears it; output again while Art-Net is still closed shows it again.
    tick_at(50ms, std::nullopt);
    EXPECT_EQ(exchange.status.error, std::nullopt);
    tick_at(75ms, frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error, text);
    tick_at(2000ms, frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error, text);
    EXPECT_EQ(opener.opens, (std::vector<std::string>{"sACN", "Art-Net"}));

    // New settings close everything; the next try opens both and the text goes with a
    // frameless tick.
    opener.artnet_failure.reset();
    OutputSettings changed = both_on();
    changed.artnet_from_one = true;
    exchange.next.settings = changed;
    tick_at(2025ms, frame_of({{1, 1}}));
    tick_at(2050ms, std::nullopt);
    EXPECT_EQ(exchange.status.error, std::nullopt);
    tick_at(2075ms, frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error, std::nullopt);
}

TEST_F(OutputLoopTest, SendFailureOfTheOpenSenderShowsOverARememberedOpenFailure) {
    opener.artnet_failure = "Address in use (os error 98)";
    start(both_on());
    tick_with(frame_of({{1, 1}}));
    const std::string open_text =
        "Can't open the network for Art-Net: Address in use (os error 98)";
    EXPECT_EQ(exchange.status.error, open_text);

    // From here every send through the shared log fails. The send failure replaces the open
    // failure in the status.
    opener.log->fail_with = base::Error{"Network is unreachable (os error 101)"};
    tick_at(25ms, frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error, "Sending failed: Network is unreachable (os error 101)");

    // Sending works again while Art-Net is still closed: its failure is shown again.
    opener.log->fail_with.reset();
    tick_at(50ms, frame_of({{1, 1}}));
    EXPECT_EQ(exchange.status.error, open_text);
}

TEST_F(OutputLoopTest, SendFailuresKeepSendingAndShowTheFirst) {
    start(both_on());
    opener.log->fail_with = base::Error{"Network is unreachable (os error 101)"};
    tick_with(frame_of({{1, 1}, {2, 2}}));
    EXPECT_EQ(exchange.status.error, "Sending failed: Network is unreachable (os error 101)");
    EXPECT_EQ(exchange.status.universes, (std::vector<std::uint16_t>{1, 2}));

    opener.log->fail_with.reset();
    tick_at(25ms, frame_of({{1, 1}, {2, 2}}));
    EXPECT_EQ(exchange.status.error, "Sending failed: Network is unreachable (os error 101)");
    // Every packet of the failed tick still took its sequence number.
    EXPECT_EQ(sent().front(), sacn_data(1, 1, filled(1)));
    tick_at(50ms, std::nullopt);
    EXPECT_EQ(exchange.status.error, std::nullopt);
}

TEST_F(OutputLoopTest, FinishEndsEveryStreamAndClosesTheSenders) {
    start(both_on());
    tick_with(frame_of({{1, 1}, {2, 2}}));
    sent();
    loop.finish();
    EXPECT_EQ(sent(), (std::vector<Wire>{sacn_end(1, 1), sacn_end(1, 2), sacn_end(1, 3),
                                         sacn_end(2, 1), sacn_end(2, 2), sacn_end(2, 3),
                                         artdmx(1, 2, filled(0)), artdmx(2, 2, filled(0))}));
    // After finish, links() shows both senders closed.
    EXPECT_FALSE(loop.links().sacn_sender);
    EXPECT_FALSE(loop.links().artnet_sender);
}

// The end of universes 1-3 on both senders after one frame, in order: three terminated sACN
// packets each, then one dark ArtDmx each.
std::vector<Wire> ends_of_three() {
    // Each universe was sent once, with sACN sequence 0 and ArtDmx sequence 1. So the sACN ends
    // are sequences 1 to 3 and each dark ArtDmx is sequence 2.
    std::vector<Wire> ends;
    for (std::uint16_t universe = 1; universe <= 3; ++universe) {
        for (std::uint8_t sequence = 1; sequence <= 3; ++sequence) {
            ends.push_back(sacn_end(universe, sequence));
        }
    }
    for (std::uint16_t universe = 1; universe <= 3; ++universe) {
        ends.push_back(artdmx(universe, 2, filled(0)));
    }
    return ends;
}

const base::Error kUnreachable{"Network is unreachable (os error 101)"};

// Where a failed send lands among ends_of_three(): the first end packet of universe 2 on sACN,
// and universe 2's dark packet on Art-Net. The sends after it must all still go out.
struct FailedEnd {
    const char* sender;
    std::size_t at;
};
// Index 3 follows universe 1's three sACN ends. Index 10 follows the nine sACN ends and universe
// 1's ArtDmx at 9.
constexpr FailedEnd kFailedEnds[] = {{"sACN", 3}, {"Art-Net", 10}};

// One failed send on either sender, in every way streams end: every other universe still ends.
TEST(OutputLoopEnds, AFailedEndLeavesNoOtherUniverseLit) {
    enum class Way { exit, settings_change, frameless_tick };
    for (const FailedEnd& failed : kFailedEnds) {
        for (Way way : {Way::exit, Way::settings_change, Way::frameless_tick}) {
            SCOPED_TRACE(std::string(failed.sender) + " send " + std::to_string(failed.at) +
                         ", way " + std::to_string(static_cast<int>(way)));
            FakeClock clock;
            FakeOpener opener;
            FakeExchange exchange;
            FixedRandom random;
            OutputLoop loop{clock, opener, exchange};
            exchange.starting = exchange.next.settings = both_on();
            ASSERT_TRUE(loop.start(random));
            exchange.next.frame = frame_of({{1, 1}, {2, 2}, {3, 3}});
            loop.tick();
            take(*opener.log);

            // Fails the send numbered failed.at places after those already asked, so it hits that
            // packet of the ending. A failed send leaves nothing in the log, so the same index is
            // erased from the expected list.
            opener.log->failures.push_back(
                {udp::testing::send_number(opener.log->asked + failed.at), kUnreachable});
            std::vector<Wire> expected = ends_of_three();
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(failed.at));
            clock.time += 25ms;
            switch (way) {
                case Way::exit:
                    loop.finish();
                    break;
                case Way::settings_change:
                    exchange.next.settings.priority = 150;
                    loop.tick();
                    // Then the same tick opens anew and sends the frame.
                    expected.push_back(discovery({1, 2, 3}));
                    // The reopened senders restart sACN at sequence 0 with priority 150 and ArtDmx
                    // at 1. Each universe's level equals its number, so one variable serves as
                    // both.
                    for (std::uint8_t level = 1; level <= 3; ++level) {
                        expected.push_back(sacn_data(level, 0, filled(level), 150));
                    }
                    for (std::uint8_t level = 1; level <= 3; ++level) {
                        expected.push_back(artdmx(level, 1, filled(level)));
                    }
                    break;
                case Way::frameless_tick:
                    exchange.next.frame = std::nullopt;
                    loop.tick();
                    // In the frameless way, a failed end shows in the status as a send failure.
                    EXPECT_EQ(exchange.status.error, "Sending failed: " + kUnreachable.message);
                    break;
            }
            EXPECT_EQ(take(*opener.log), expected);
        }
    }
}

// The step the exit and a settings change end the streams with reports the first failure,
// after trying every universe on both senders, and closes both.
TEST(OutputLoopEnds, EndingEveryStreamReportsTheFirstFailure) {
    for (const FailedEnd& failed : kFailedEnds) {
        SCOPED_TRACE(failed.sender);
        auto log = std::make_shared<udp::testing::DatagramLog>();
        OutputLinks links;
        links.sacn_sender.emplace(sacn::SacnConfig{"Quillmark", kExpectedCid, 1, 100},
                                  std::make_unique<udp::testing::RecordingUdpSocket>(log));
        links.artnet_sender.emplace(std::make_unique<udp::testing::RecordingUdpSocket>(log),
                                    std::nullopt, false);
        // Each universe once on the air before, as after one frame.
        for (std::uint16_t universe = 1; universe <= 3; ++universe) {
            // Sending each universe once moves its sequences on, so the ends that follow match
            // ends_of_three.
            ASSERT_TRUE(sacn::send_sacn_universe(*links.sacn_sender, universe, {}, false));
            ASSERT_TRUE(artnet::send_artnet_universe(*links.artnet_sender, universe, {}));
        }
        // sent names the universes end_all_streams has to end.
        links.sent = {1, 2, 3};
        log->datagrams.clear();
        log->failures.push_back({udp::testing::send_number(log->asked + failed.at), kUnreachable});
        // A second failure later on reports nothing: the first is the one the user sees.
        log->failures.push_back({udp::testing::send_number(log->asked + 11),
                                 base::Error{"Message too long (os error 90)"}});

        EXPECT_EQ(end_all_streams(links).message(), kUnreachable.message);
        std::vector<Wire> expected = ends_of_three();
        // Index 11, universe 3's ArtDmx, is erased first. Both failed.at values (3 and 10) are
        // below it, so that erase does not shift the second.
        expected.erase(expected.begin() + 11);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(failed.at));
        EXPECT_EQ(take(*log), expected);
        EXPECT_FALSE(links.sacn_sender);
        EXPECT_FALSE(links.artnet_sender);
        EXPECT_TRUE(links.sent.empty());
    }
}

TEST_F(OutputLoopTest, LateTickMovesTheScheduleWithoutCatchingUp) {
    start();
    clock.time = kStart + 5ms;
    // The first deadline is kStart + 25 ms, so pacing at 5 ms sleeps until then.
    loop.pace();
    EXPECT_EQ(clock.sleeps, std::vector<MonotonicTime>{kStart + 25ms});

    clock.time = kStart + 85ms;  // this tick took 60 ms
    // At 85 ms the 50 ms deadline has passed, so pacing does not sleep and runs no catch-up ticks.
    // The next deadline becomes 85 + 25 = 110 ms rather than 75 ms.
    loop.pace();
    EXPECT_EQ(clock.sleeps.size(), 1u);
    clock.time = kStart + 90ms;
    loop.pace();
    EXPECT_EQ(clock.sleeps.back(), kStart + 110ms);
}

TEST(OutputLoopRun, WithoutACidNothingIsSentOrPublished) {
    FakeClock clock;
    FakeOpener opener;
    FakeExchange exchange;
    exchange.next.frame = frame_of({{1, 1}});
    FixedRandom random;
    random.works = false;
    OutputLoop loop{clock, opener, exchange};
    std::atomic<bool> stop{false};
    // FixedRandom fails, so there is no CID. Although stop is never set, the call returns with
    // nothing opened or published.
    run_output_loop(loop, random, stop);
    EXPECT_TRUE(opener.opens.empty());
    EXPECT_EQ(exchange.publishes, 0);
}

TEST(OutputLoopRun, StopFlagSeenBeforeTheFirstTick) {
    FakeClock clock;
    FakeOpener opener;
    FakeExchange exchange;
    exchange.next.frame = frame_of({{1, 1}});
    FixedRandom random;
    OutputLoop loop{clock, opener, exchange};
    std::atomic<bool> stop{true};
    // stop is already true before the first tick, so nothing is published or sent.
    run_output_loop(loop, random, stop);
    EXPECT_EQ(exchange.publishes, 0);
    EXPECT_TRUE(opener.log->datagrams.empty());
}

}  // namespace
}  // namespace quillmark::testing
