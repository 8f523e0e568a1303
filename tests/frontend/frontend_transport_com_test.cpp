// The COM sender against the real COM machinery and the fake front-end, a local
// server of our own (fake_frontend_com). The deliveries run on a thread of their own,
// as in the program; the tests read what the fake logged.
//
// Needs a display (the fake's window, so the presence test, exists only with one) and
// the fake's registration; under Wine tests/support/wine_env.sh makes both.

#include "frontend/frontend_names.h"
#include "tests/frontend/fake_frontend_com_process.h"
#include "tests/support/sending_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using fake_frontend::FakeProcess;
using fake_frontend::kWait;

const char* const kNames[] = {"vimk_rpm",    "vimk_speed",   "vimk_dstrem", "vimk_ovrdst", "vimk_trpdst",
                              "vimk_ovrfuel", "vimk_trpfuel", "vimk_insfe",  "vimk_trpfe",  "vimk_avgfe"};

// The ten commands of a sample with these value texts.
Strings Sample(const std::vector<std::string>& values) {
    Strings commands;
    for (std::size_t i = 0; i < 10; ++i) commands.push_back(std::string("SETVAR;") + kNames[i] + ";" + values.at(i));
    return commands;
}

const Strings kSampleA = Sample({"850,0", "12,5", "625,0", "4567,8", "12,3", "400,5", "1,1", "6,4", "8,9", "8,8"});
const Strings kSampleB = Sample({"2950,0", "88,0", "-125,0", "4570,1", "14,6", "400,9", "1,5", "11,7", "9,0", "8,8"});

Strings Concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr const char* kDelivered = "delivered";
constexpr const char* kNotDelivered = "not delivered";

// How a delivery ended: kDelivered, kNotDelivered, or "still sending" when it has
// not ended within the wait.
std::string Outcome(std::future<bool>& delivery) {
    if (delivery.wait_for(kWait) != std::future_status::ready) return "still sending";
    return delivery.get() ? kDelivered : kNotDelivered;
}

class ComFrontEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts with no front-end; one left over would take the calls.
        ASSERT_TRUE(fake_frontend::CloseRunningFake());
        ASSERT_EQ(fake_frontend::RunningFakes(), 0);
    }
};

TEST_F(ComFrontEndTest, EveryCommandArrivesInOrderWithItsTextUnchanged) {
    struct Row {
        const char* legend;
        Strings commands;
    } rows[] = {
        {"comma as the decimal separator", kSampleA},
        {"point separator, zero, a minus sign, six digits, the exponent form",
         Sample({"0.0", "0.5", "-125.0", "123457.0", "-0.1", "1.23457E6", "0.0", "99999.9", "-3.2", "0.1"})},
        {"Cyrillic, signs outside Windows-1251 and a character beyond 16 bits",
         Sample({"Данные получены", "Ёлка ёж", "№ 5", "12,5 км/ч", "€ 3,50", "\xF0\x9F\x9A\x97", "Ω≈ç√",
                 "яЯ", "—", "«Orlimax»"})},
        {"texts without the frame, an empty one among them",
         {"", ";", "SETVAR", "SETVAR;", " ", "x", "SETVAR;vimk_rpm;", "\t", "0", "SETVAR;;;"}},
    };
    FakeProcess fake;
    ASSERT_TRUE(fake.Ready());
    SendingThread sender;
    Strings expected;
    for (const Row& row : rows) {
        std::future<bool> delivery = sender.Send(row.commands);
        EXPECT_EQ(Outcome(delivery), kDelivered) << row.legend;
        expected = Concat(expected, row.commands);
        EXPECT_EQ(fake.Log(), expected) << row.legend;
    }
}

TEST_F(ComFrontEndTest, FirstFailureEndsTheSampleAndTheNextStartsFromTheFirstCommand) {
    struct Row {
        const char* legend;
        std::vector<std::wstring> fake_options;
        int broken_text;  // index of a command made invalid UTF-8, or -1
        std::size_t arrived;  // commands of the first sample that reach the front-end
    } rows[] = {
        {"the 4th call refused", {L"--refuse-nth", L"4"}, -1, 4},
        {"the 1st call refused", {L"--refuse-nth", L"1"}, -1, 1},
        {"the last call refused", {L"--refuse-nth", L"10"}, -1, 10},
        {"the 4th text is not UTF-8: it is not sent", {}, 3, 3},
    };
    for (const Row& row : rows) {
        FakeProcess fake(row.fake_options);
        ASSERT_TRUE(fake.Ready()) << row.legend;
        SendingThread sender;
        Strings first = kSampleA;
        if (row.broken_text >= 0) first[static_cast<std::size_t>(row.broken_text)] += "\xC3";
        std::future<bool> failed = sender.Send(first);
        EXPECT_EQ(Outcome(failed), kNotDelivered) << row.legend;
        const Strings sent(first.begin(), first.begin() + static_cast<long>(row.arrived));
        EXPECT_EQ(fake.Log(), sent) << row.legend;

        std::future<bool> next = sender.Send(kSampleB);
        EXPECT_EQ(Outcome(next), kDelivered) << row.legend;
        EXPECT_EQ(fake.Log(), Concat(sent, kSampleB)) << row.legend;
    }
}

// Also a front-end of other names than the running one's: the sender knows none of
// its own and asks only for what it is told.
TEST_F(ComFrontEndTest, FrontEndThatTakesNoCommandGetsNone) {
    struct Row {
        const char* legend;
        std::vector<std::wstring> fake_options;
        bool unregistered;
        platform::FrontEndNames names;
    } rows[] = {
        {"the object knows no \"Execute\"", {L"--no-execute"}, false, RoadRunnerNames()},
        {"the window is there, \"RoadRunner.SDK\" is not registered", {}, true, RoadRunnerNames()},
        {"another front-end's window title", {}, false, {"RoadRunner 2", "RoadRunner.SDK", "Execute"}},
        {"another front-end's ProgID, registered nowhere", {}, false, {"RoadRunner", "Other.SDK", "Execute"}},
        {"another method of the same object", {}, false, {"RoadRunner", "RoadRunner.SDK", "Run"}},
    };
    for (const Row& row : rows) {
        FakeProcess fake(row.fake_options);
        ASSERT_TRUE(fake.Ready()) << row.legend;
        std::optional<fake_frontend::RegistrationChange> removed;
        if (row.unregistered) {
            removed.emplace(fake_frontend::RegistrationChange::Removed());
            ASSERT_TRUE(removed->Done()) << row.legend;
        }
        SendingThread sender(row.names);
        for (int sample = 0; sample < 3; ++sample) {
            std::future<bool> delivery = sender.Send(kSampleA);
            EXPECT_EQ(Outcome(delivery), kNotDelivered) << row.legend << ", sample " << sample;
        }
        EXPECT_TRUE(fake.Log().empty()) << row.legend;
        EXPECT_EQ(fake_frontend::RunningFakes(), 1) << row.legend << ": COM started another server";
    }
}

TEST_F(ComFrontEndTest, NameRegisteredLaterIsFoundByTheNextSample) {
    FakeProcess fake;
    ASSERT_TRUE(fake.Ready());
    SendingThread sender;
    {
        auto removed = fake_frontend::RegistrationChange::Removed();
        ASSERT_TRUE(removed.Done());
        std::future<bool> unregistered = sender.Send(kSampleA);
        EXPECT_EQ(Outcome(unregistered), kNotDelivered);
    }
    std::future<bool> registered = sender.Send(kSampleB);
    EXPECT_EQ(Outcome(registered), kDelivered);
    EXPECT_EQ(fake.Log(), kSampleB);
}

TEST_F(ComFrontEndTest, PresenceIsAWindowTitledRoadRunnerOfAnyClass) {
    // COM starts the registered server for any object asked for while none runs, so
    // a server that starts shows that the object was asked for.
    struct Row {
        const char* legend;
        bool window;
        bool delivered;
        int servers_started;
    } rows[] = {
        {"no window: no object is asked for and nothing is sent", false, false, 0},
        {"a window of another class: COM starts the server, which gets the sample", true, true, 1},
    };
    for (const Row& row : rows) {
        const std::wstring log = fake_frontend::NewLogPath();
        auto registration = fake_frontend::RegistrationChange::WithArguments(L"--log \"" + log + L"\"");
        ASSERT_TRUE(registration.Done()) << row.legend;
        std::optional<fake_frontend::OwnFrontEndWindow> window;
        if (row.window) {
            window.emplace();
            ASSERT_TRUE(window->Ready()) << row.legend;
        }
        {
            SendingThread sender;
            std::future<bool> delivery = sender.Send(kSampleA);
            EXPECT_EQ(Outcome(delivery), row.delivered ? kDelivered : kNotDelivered) << row.legend;
        }
        EXPECT_EQ(fake_frontend::RunningFakes(), row.servers_started) << row.legend;
        EXPECT_EQ(fake_frontend::ReadLog(log), row.delivered ? kSampleA : Strings{}) << row.legend;
        EXPECT_TRUE(fake_frontend::CloseRunningFake()) << row.legend;
        DeleteFileW(log.c_str());
    }
}

TEST_F(ComFrontEndTest, HungFrontEndHoldsOnlyTheSendingThread) {
    SendingThread sender;
    {
        FakeProcess hung({L"--hang-nth", L"3"});
        ASSERT_TRUE(hung.Ready());
        std::future<bool> delivery = sender.Send(kSampleA);
        // The third call reached the front-end, which never answers it.
        EXPECT_EQ(hung.WaitForLog(3), Strings(kSampleA.begin(), kSampleA.begin() + 3));
        // This thread goes on while the sending thread waits in the call.
        EXPECT_EQ(delivery.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        hung.Kill();
        // The call fails once its front-end is gone; the rest of the sample never left.
        EXPECT_EQ(Outcome(delivery), kNotDelivered);
        EXPECT_EQ(hung.Log(), Strings(kSampleA.begin(), kSampleA.begin() + 3));
    }
    // The same thread delivers to the front-end that comes next.
    FakeProcess next;
    ASSERT_TRUE(next.Ready());
    std::future<bool> delivery = sender.Send(kSampleB);
    EXPECT_EQ(Outcome(delivery), kDelivered);
    EXPECT_EQ(next.Log(), kSampleB);
}

TEST_F(ComFrontEndTest, DeliveryResumesWithAFrontEndStartedAgain) {
    struct Row {
        const char* legend;
        bool killed;  // else closed the ordinary way
        bool sample_while_gone;
    } rows[] = {
        {"killed, started again before the next sample", true, false},
        {"killed, one sample while it is gone, then started again", true, true},
        {"closed, started again before the next sample", false, false},
        {"closed, one sample while it is gone, then started again", false, true},
    };
    for (const Row& row : rows) {
        SendingThread sender;
        FakeProcess first;
        ASSERT_TRUE(first.Ready()) << row.legend;
        std::future<bool> before = sender.Send(kSampleA);
        EXPECT_EQ(Outcome(before), kDelivered) << row.legend;
        if (row.killed) {
            first.Kill();
        } else {
            ASSERT_TRUE(first.Close()) << row.legend;
        }
        if (row.sample_while_gone) {
            std::future<bool> gone = sender.Send(kSampleB);
            EXPECT_EQ(Outcome(gone), kNotDelivered) << row.legend;
            EXPECT_EQ(fake_frontend::RunningFakes(), 0) << row.legend << ": COM started a server";
        }
        FakeProcess second;
        ASSERT_TRUE(second.Ready()) << row.legend;
        std::future<bool> after = sender.Send(kSampleB);
        EXPECT_EQ(Outcome(after), kDelivered) << row.legend;
        EXPECT_EQ(first.Log(), kSampleA) << row.legend;
        EXPECT_EQ(second.Log(), kSampleB) << row.legend;
    }
}

}  // namespace
