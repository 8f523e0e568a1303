// vimk.exe as a driver runs it, under Wine: copied into a folder of its own with a
// vimk.ini whose COM names the simulator's line (with_ecu_sim.sh maps it as COM7),
// started from another folder, with the fake front-end serving "RoadRunner.SDK".
// The simulator's journal is the ground truth of what the program was told; the
// program is driven only from outside, as the system and the user drive it: other
// processes, window messages, the file's attributes.
//
// The power messages are sent as the system broadcasts WM_POWERBROADCAST: to every
// top-level window of the program, waiting for each answer, so once a send returns
// its steps are done and the file can be looked at.

#include "app/ini_file.h"
#include "tests/ecu/link_fixture.h"  // kInitLine
#include "tests/win32/fake_frontend_process.h"
#include "tests/win32/link/ecu_session.h"
#include "tests/support/sim_record.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ecurecord::EcuSession;
using ecurecord::JournalLine;
using ecurecord::kInitAnswerLine;

namespace {

using Clock = std::chrono::steady_clock;

// Generous: Wine on a loaded machine is slow, and none of these bounds is a figure.
constexpr auto kPatience = 30s;
// The periodic save comes on the 244th tick of 250 ms, 61 s after the start.
constexpr auto kPeriodicSavePatience = 150s;

// The Windows path of a path the build names: under Wine a Linux path is on drive Z:.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide(path.begin(), path.end());
    if (!wide.empty() && wide.front() == L'/') wide = L"Z:" + wide;
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return done();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One run of vimk.exe; killed if a failed test leaves it running.
class Program {
public:
    Program(const std::filesystem::path& exe, const std::filesystem::path& working_dir) {
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  working_dir.wstring().c_str(), &startup, &process_) != 0;
    }
    ~Program() {
        if (!started_) return;
        if (Running()) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 10000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return started_; }
    DWORD Id() const { return process_.dwProcessId; }
    // Ends the process at once, as the system may once a session's end is answered.
    void Kill() const {
        if (Running()) TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    bool Running() const { return started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code once the process has ended within `limit`; none while it runs.
    std::optional<DWORD> ExitCodeWithin(std::chrono::milliseconds limit) const {
        if (!started_ || WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window) {
    // Across processes GetWindowText asks the window itself (WM_GETTEXT), bounded.
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000, &copied);
    return text;
}

std::vector<HWND> TopLevelWindowsOf(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->process) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The message boxes the program has open: dialogs titled "Orlimax".
std::vector<HWND> OpenBoxes(DWORD process) {
    std::vector<HWND> boxes;
    for (HWND window : TopLevelWindowsOf(process)) {
        if (ClassOf(window) == L"#32770" && IsWindowVisible(window) && TextOf(window) == L"Orlimax")
            boxes.push_back(window);
    }
    return boxes;
}

// Every text a window's descendants show, in their order: the readouts' panels among them.
std::wstring DescendantTexts(HWND window) {
    std::wstring texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            *reinterpret_cast<std::wstring*>(data) += TextOf(child) + L"|";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// What a file is, by its volume and index: a replace puts a new file under the name.
std::optional<std::pair<DWORD, ULONGLONG>> FileIdentity(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!got) return std::nullopt;
    return std::make_pair(info.dwVolumeSerialNumber,
                          (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sections of an INI text in their order, each with its keys in their order.
std::vector<std::pair<std::string, std::vector<std::string>>> Layout(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> layout;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            layout.push_back({line.substr(1, line.size() - 2), {}});
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos && !layout.empty()) {
            layout.back().second.push_back(line.substr(0, equals));
        }
        start = end + 1;
    }
    return layout;
}

double Real(const IniFile& ini, const char* section, const char* key) {
    std::string text = ini.Read(section, key).value_or("nan");
    std::replace(text.begin(), text.end(), ',', '.');  // the user's decimal separator
    return std::stod(text);
}

// The accumulators the test puts into the file, and what they must have grown by.
struct Seeded {
    const char* section;
    TripAccumulator initial;
    bool traffic_only;
};
// Trip and Traffic are left without keys: the program adds them in its own order.
constexpr Seeded kSeeded[] = {
    {"Total", {100, 1000, 2}, false},
    {"Trip", {0, 0, 0}, false},
    {"Traffic", {0, 0, 0}, true},
    {"Tank", {20, 200, 0.5}, false},
};
constexpr char kSeededIni[] =
    "[Total]\r\ninj=1000\r\ntrip=100\r\ntime=2\r\n[Trip]\r\n[Traffic]\r\n"
    "[Tank]\r\ninj=200\r\ntrip=20\r\ntime=0.5\r\n[Main]\r\nCOM=";

class ProgramWineTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = EcuSession::FromEnvironment();
        if (!session_) GTEST_SKIP() << "no simulator: run this program by tests/win32/link/with_ecu_sim.sh";
        mark_ms_ = ecurecord::LatestMs(session_->Journal(), session_->LinkEvents());
        folder_ = session_->FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        program_dir_ = folder_ / "program";
        std::filesystem::create_directories(program_dir_);
        exe_ = program_dir_ / "vimk.exe";
        ASSERT_TRUE(CopyFileW(WindowsPath(VIMK_EXE_PATH).c_str(), exe_.wstring().c_str(), FALSE))
            << "vimk.exe from " << VIMK_EXE_PATH;
        std::ofstream(program_dir_ / "vimk.ini", std::ios::binary) << kSeededIni << session_->Port() << "\r\n";
    }

    std::filesystem::path Ini() const { return program_dir_ / "vimk.ini"; }
    std::vector<JournalLine> Journal() const { return ecurecord::JournalAfter(session_->Journal(), mark_ms_); }
    bool WaitForJournal(std::size_t lines, std::chrono::milliseconds limit = kPatience) const {
        return WaitUntil([&] { return Journal().size() >= lines; }, limit);
    }
    // The program's main window, once it is there.
    static HWND MainWindow() {
        HWND window = nullptr;
        WaitUntil([&] { return (window = FindWindowA("TVIMK_MainForm", "Orlimax")) != nullptr; }, kPatience);
        return window;
    }
    static void CloseAndExpectEnded0(const Program& program) {
        HWND window = MainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
        const std::optional<DWORD> code = program.ExitCodeWithin(kPatience);
        ASSERT_TRUE(code) << "WM_CLOSE ends the program";
        EXPECT_EQ(*code, 0u);
    }

    // The totals in the file against what the test put there plus the journal's
    // samples; Current is never stored.
    void ExpectTotalsMatchJournal() const {
        const IniFile ini = IniFile::Load(Ini().string());
        const ecurecord::Driven driven = ecurecord::Integrate(Journal(), ecurecord::EventsAfter(
                                                                             session_->LinkEvents(), mark_ms_)
                                                                             .inits_ms);
        ASSERT_GT(driven.all.trip, 0.0) << "a profile that moves";
        for (const Seeded& s : kSeeded) {
            SCOPED_TRACE(s.section);
            const TripAccumulator& grown = s.traffic_only ? driven.traffic : driven.all;
            EXPECT_NEAR(Real(ini, s.section, "trip") - s.initial.trip, grown.trip, 0.01 * grown.trip + 1e-9);
            EXPECT_NEAR(Real(ini, s.section, "inj") - s.initial.inj, grown.inj, 0.01 * grown.inj + 1e-9);
            EXPECT_NEAR(Real(ini, s.section, "time") - s.initial.time, grown.time, 0.01 * grown.time + 1e-9);
        }
    }

    std::optional<EcuSession> session_;
    double mark_ms_ = -1;
    std::filesystem::path folder_, program_dir_, exe_;
};

TEST_F(ProgramWineTest, ClosingTheWindowLeavesEverySectionInOrderTheJournalsTotalsAndTheInitExchange) {
    fake_frontend::FakeProcess frontend;
    ASSERT_TRUE(frontend.Ready());
    Program vimk(exe_, folder_);  // started from another folder: it finds its own
    ASSERT_TRUE(vimk.Started());
    ASSERT_TRUE(WaitForJournal(30)) << "the program polls the simulator";

    // A second start meanwhile ends at once with 0 and disturbs nothing.
    {
        Program second(exe_, folder_);
        ASSERT_TRUE(second.Started());
        const std::optional<DWORD> code = second.ExitCodeWithin(kPatience);
        ASSERT_TRUE(code) << "the second instance ends by itself";
        EXPECT_EQ(*code, 0u);
    }
    EXPECT_TRUE(vimk.Running());
    ASSERT_TRUE(WaitForJournal(Journal().size() + 30)) << "the first instance goes on polling";
    const std::vector<std::string> exported = frontend.WaitForLog(10);
    ASSERT_GE(exported.size(), 10u) << "the front-end is fed";
    EXPECT_EQ(exported.front().rfind("SETVAR;vimk_rpm;", 0), 0u) << exported.front();

    CloseAndExpectEnded0(vimk);

    const std::string text = ReadBytes(Ini());
    using Keys = std::vector<std::string>;
    const Keys accumulator{"inj", "trip", "time"};
    const std::vector<std::pair<std::string, Keys>> want{
        {"Total", accumulator}, {"Trip", accumulator}, {"Traffic", accumulator}, {"Tank", accumulator},
        {"Main", {"COM", "inj_vol", "speed", "cyl", "liter_cost", "tank"}}};
    EXPECT_EQ(Layout(text), want) << text;
    const IniFile ini = IniFile::Load(Ini().string());
    EXPECT_EQ(ini.Read("Main", "COM").value_or("?"), session_->Port());
    EXPECT_EQ(ini.Read("Main", "inj_vol").value_or("?"), "160");
    EXPECT_EQ(ini.Read("Main", "speed").value_or("?"), "6000");
    EXPECT_EQ(ini.Read("Main", "cyl").value_or("?"), "4");
    EXPECT_EQ(ini.Read("Main", "liter_cost").value_or("?"), "22");
    EXPECT_EQ(ini.Read("Main", "tank").value_or("?"), "60");
    ExpectTotalsMatchJournal();

    EXPECT_EQ(ReadBytes(program_dir_ / "buffer.log"), std::string(kInitLine) + "\r\n" + kInitAnswerLine + "\r\n")
        << "the one conversation's init exchange, beside the program";
}

struct PowerOrder {
    const char* legend;
    std::vector<WPARAM> suspend;  // until the system sleeps
    std::vector<WPARAM> resume;   // as it wakes, or as the suspend is called off
};

// The orders in which the systems send their power events (PBT_APM*).
const PowerOrder kPowerOrders[] = {
    {"Vista and later, woken by the ignition line", {PBT_APMSUSPEND}, {PBT_APMRESUMEAUTOMATIC}},
    {"Vista and later, woken by the user", {PBT_APMSUSPEND}, {PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}},
    {"XP, woken by the user", {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND}, {PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND}},
    {"XP, woken by a timer", {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND}, {PBT_APMRESUMEAUTOMATIC}},
    {"before 2000: no automatic resume", {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND}, {PBT_APMRESUMESUSPEND}},
    {"XP, the suspend refused by another program", {PBT_APMQUERYSUSPEND}, {PBT_APMQUERYSUSPENDFAILED}},
};

// One car PC going to sleep and waking up, in each order in turn: the totals are
// saved once as the system goes to sleep and polling stops; the wake brings the
// link back, with nothing saved. The close at the end leaves every total in the file.
TEST_F(ProgramWineTest, EachOrderOfPowerEventsSavesOnceStopsTheLinkAndBringsItBack) {
    Program vimk(exe_, folder_);
    ASSERT_TRUE(vimk.Started());
    ASSERT_NE(MainWindow(), nullptr);
    ASSERT_TRUE(WaitForJournal(20)) << "the program polls the simulator";

    for (const PowerOrder& order : kPowerOrders) {
        SCOPED_TRACE(order.legend);
        ASSERT_TRUE(WaitForJournal(Journal().size() + 15)) << "polling before the suspend";
        std::optional<std::pair<DWORD, ULONGLONG>> file = FileIdentity(Ini());
        int saves = 0;
        const auto broadcast = [&](WPARAM event) {
            // Windows the program leaves to the system answer as it does (Wine: 0);
            // the program's own answer is TRUE, and nobody refuses.
            int granted = 0;
            for (HWND window : TopLevelWindowsOf(vimk.Id())) {
                DWORD_PTR answer = 0;
                ASSERT_TRUE(SendMessageTimeoutW(window, WM_POWERBROADCAST, event, 0, SMTO_BLOCK, 20000, &answer))
                    << "event " << event << " answered";
                EXPECT_NE(answer, static_cast<DWORD_PTR>(BROADCAST_QUERY_DENY)) << "event " << event;
                if (answer == TRUE) ++granted;
            }
            EXPECT_GE(granted, 1) << "event " << event << " reached the program";
            const auto now = FileIdentity(Ini());
            if (now != file) ++saves;
            file = now;
        };
        for (WPARAM event : order.suspend) broadcast(event);
        EXPECT_EQ(saves, 1) << "one save before the sleep";
        const std::size_t at_suspend = Journal().size();
        ExpectTotalsMatchJournal();
        std::this_thread::sleep_for(1s);
        EXPECT_LE(Journal().size(), at_suspend + 1) << "nothing is asked of the ECU while suspended";

        saves = 0;
        for (WPARAM event : order.resume) broadcast(event);
        EXPECT_EQ(saves, 0) << "the wake saves nothing";
        EXPECT_TRUE(WaitForJournal(Journal().size() + 10)) << "the link comes back";
    }

    CloseAndExpectEnded0(vimk);
    ExpectTotalsMatchJournal();
}

// vimk.ini made read-only while the program runs: its periodic save fails. One box
// says so, and under the open box the cycle goes on: the link polls, the readouts
// change, the front-end is fed. Writable again, the close saves everything.
TEST_F(ProgramWineTest, AFailingSaveShowsOneBoxAndTheCycleGoesOnUnderIt) {
    fake_frontend::FakeProcess frontend;
    ASSERT_TRUE(frontend.Ready());
    Program vimk(exe_, folder_);
    ASSERT_TRUE(vimk.Started());
    HWND window = MainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForJournal(10));
    ASSERT_TRUE(SetFileAttributesW(Ini().wstring().c_str(), FILE_ATTRIBUTE_READONLY));

    ASSERT_TRUE(WaitUntil([&] { return !OpenBoxes(vimk.Id()).empty(); }, kPeriodicSavePatience))
        << "the failing periodic save is shown";
    std::wstring box_text;
    EnumChildWindows(
        OpenBoxes(vimk.Id()).front(),
        [](HWND child, LPARAM data) -> BOOL {
            *reinterpret_cast<std::wstring*>(data) += TextOf(child) + L"|";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box_text));
    EXPECT_NE(box_text.find(L"vimk.ini"), std::wstring::npos) << "the box names the file";

    const std::size_t journal_at_box = Journal().size();
    const std::size_t exported_at_box = frontend.Log().size();
    std::set<std::wstring> readouts;
    std::size_t most_boxes = 0;
    const bool went_on = WaitUntil(
        [&] {
            most_boxes = std::max(most_boxes, OpenBoxes(vimk.Id()).size());
            readouts.insert(DescendantTexts(window));
            return readouts.size() >= 5 && Journal().size() >= journal_at_box + 20 &&
                   frontend.Log().size() >= exported_at_box + 100;
        },
        kPatience);
    EXPECT_TRUE(went_on) << "under the box: " << readouts.size() << " readouts shown, "
                         << Journal().size() - journal_at_box << " samples, "
                         << frontend.Log().size() - exported_at_box << " commands exported";
    EXPECT_EQ(most_boxes, 1u) << "one box for the whole streak of failing saves";
    EXPECT_EQ(OpenBoxes(vimk.Id()).size(), 1u);

    ASSERT_TRUE(SetFileAttributesW(Ini().wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    for (HWND box : OpenBoxes(vimk.Id())) PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return OpenBoxes(vimk.Id()).empty(); }, kPatience));
    CloseAndExpectEnded0(vimk);
    ExpectTotalsMatchJournal();
}

struct SessionEnd {
    const char* legend;
    LPARAM reason;    // lParam of both messages
    bool called_off;  // WM_ENDSESSION(FALSE): another program refused, the session goes on
    bool read_only;   // vimk.ini read-only: the final saves fail
};

const SessionEnd kSessionEnds[] = {
    {"a shutdown", 0, false, false},
    {"a log-off", static_cast<LPARAM>(ENDSESSION_LOGOFF), false, false},
    {"a shutdown the user forces", static_cast<LPARAM>(ENDSESSION_CRITICAL), false, false},
    {"a log-off called off", static_cast<LPARAM>(ENDSESSION_LOGOFF), true, false},
    {"a shutdown with saves that fail: their box does not hold the answer up", 0, false, true},
};

// The session ends as the system ends it: WM_QUERYENDSESSION to every top-level
// window of the program, then WM_ENDSESSION, each waited for; once the last answer
// has come the system may end the process at any moment, and here it does at once.
// Every total and the settings must be in the file by then. A session end that is
// called off changes nothing: the program polls on and its close saves as ever.
TEST_F(ProgramWineTest, TheSessionsEndSavesEverythingBeforeTheProcessMayBeKilled) {
    for (const SessionEnd& end : kSessionEnds) {
        SCOPED_TRACE(end.legend);
        mark_ms_ = ecurecord::LatestMs(session_->Journal(), session_->LinkEvents());
        std::ofstream(Ini(), std::ios::binary | std::ios::trunc) << kSeededIni << session_->Port() << "\r\n";
        Program vimk(exe_, folder_);
        ASSERT_TRUE(vimk.Started());
        ASSERT_NE(MainWindow(), nullptr);
        ASSERT_TRUE(WaitForJournal(20)) << "the program polls the simulator";

        const auto send = [&](UINT message, WPARAM wparam) {
            int granted = 0;
            for (HWND window : TopLevelWindowsOf(vimk.Id())) {
                DWORD_PTR answer = 0;
                ASSERT_TRUE(SendMessageTimeoutW(window, message, wparam, end.reason, SMTO_BLOCK, 20000, &answer))
                    << "message " << message << " answered";
                if (answer != 0) ++granted;
            }
            if (message == WM_QUERYENDSESSION) {
                EXPECT_GE(granted, 1) << "the program lets the session end";
            }
        };
        if (end.read_only) {
            ASSERT_TRUE(SetFileAttributesW(Ini().wstring().c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const std::string before = ReadBytes(Ini());
        send(WM_QUERYENDSESSION, 0);
        send(WM_ENDSESSION, end.called_off ? FALSE : TRUE);
        if (end.read_only) {
            vimk.Kill();
            EXPECT_EQ(ReadBytes(Ini()), before);
            ASSERT_TRUE(SetFileAttributesW(Ini().wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
            continue;
        }
        if (end.called_off) {
            EXPECT_TRUE(WaitForJournal(Journal().size() + 10)) << "the program polls on";
            CloseAndExpectEnded0(vimk);
        } else {
            vimk.Kill();
        }
        ExpectTotalsMatchJournal();
        const IniFile ini = IniFile::Load(Ini().string());
        EXPECT_EQ(ini.Read("Main", "inj_vol").value_or("?"), "160") << "the settings were saved too";
        EXPECT_EQ(ini.Read("Main", "COM").value_or("?"), session_->Port());
    }
}

}  // namespace
