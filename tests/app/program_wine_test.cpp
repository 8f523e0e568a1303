// vimk.exe as a driver runs it, under Wine: copied into a folder of its own, named
// with spaces and Cyrillic letters as "C:\Мои программы\vimk" is, with a vimk.ini
// whose COM names the simulator's line (with_ecu_sim.sh maps it as COM7), started
// from another folder, with the fake front-end serving "RoadRunner.SDK". The prefix
// is the one VIMK_TEST_CODE_PAGE and VIMK_TEST_DECIMAL name (its ANSI code page and
// decimal separator), and each test fails where it is not.
// The simulator's journal is the ground truth of what the program was told; the
// program is driven only from outside, as the system and the user drive it: other
// processes, window messages, the file's attributes.
//
// The power messages are sent as the system broadcasts WM_POWERBROADCAST: to every
// top-level window of the program, waiting for each answer, so once a send returns
// its steps are done and the file can be looked at.

#include "app/ini_file.h"
#include "platform/windows/wide_text.h"
#include "tests/ecu/link_fixture.h"  // kInitLine
#include "tests/frontend/fake_frontend_com_process.h"
#include "tests/ecu/ecu_session.h"
#include "tests/support/sim_record.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
// A path for the program's own functions, which take UTF-8.
std::string Utf8Path(const std::filesystem::path& path) { return Utf8Text(path.wstring()); }

// The text of a message box: its static control with the message (the other one holds the icon).
std::wstring BoxMessage(HWND box) {
    std::wstring message;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            const std::wstring text = TextOf(child);
            if (ClassOf(child) == L"Static" && !text.empty()) *reinterpret_cast<std::wstring*>(data) = text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&message));
    return message;
}

// The prefix's ANSI code page and decimal separator against those asked for; none
// asked for, none checked.
void ExpectThePrefixAskedFor() {
    if (const char* code_page = std::getenv("VIMK_TEST_CODE_PAGE")) {
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(code_page))) << "the prefix's ANSI code page";
    }
    if (const char* decimal = std::getenv("VIMK_TEST_DECIMAL")) {
        wchar_t text[8] = {};
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
        ASSERT_EQ(Utf8Text(text), decimal) << "the prefix's decimal separator";
    }
}

// The decimal separator the prefix gives the program.
char PrefixDecimal() {
    wchar_t text[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
    return static_cast<char>(text[0]);
}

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
        ASSERT_NO_FATAL_FAILURE(ExpectThePrefixAskedFor());
        session_ = EcuSession::FromEnvironment();
        ASSERT_TRUE(session_) << "no simulator's session in the environment: run this program by "
                                  "tests/ecu/with_ecu_sim.sh";
        mark_ms_ = ecurecord::LatestMs(session_->Journal(), session_->LinkEvents());
        folder_ = session_->FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        program_dir_ = folder_ / L"Мои программы" / L"vimk";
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
    // The town profile stands still for 13 s of every 50 (at the lights and at the
    // start of each round): waits until the program has polled the car moving, so
    // that the totals compared with the journal are never all zero.
    bool WaitForMovement() const {
        return WaitUntil(
            [&] {
                const std::vector<JournalLine> lines = Journal();
                return std::count_if(lines.begin(), lines.end(),
                                     [](const JournalLine& line) { return line.speed_kmh > 0; }) >= 2;
            },
            kPatience);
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
        const IniFile ini = IniFile::Load(Utf8Path(Ini()));
        const ecurecord::Driven driven = ecurecord::Integrate(Journal(), ecurecord::EventsAfter(
                                                                             session_->LinkEvents(), mark_ms_)
                                                                             .inits_ms);
        ASSERT_GT(driven.all.trip, 0.0) << "a profile that moves";
        // The program times its samples by its own clock, the journal by the
        // simulator's: a sample's share may differ by some milliseconds, which counts
        // for the small totals of the first seconds (the traffic's, at the lights).
        double top_speed = 0, top_flow = 0;
        for (const JournalLine& line : Journal()) {
            top_speed = std::max(top_speed, line.speed_kmh);
            top_flow = std::max(top_flow, line.inj_ms * line.rpm * 60);
        }
        const double slack_hours = 50.0 / 3600000;
        for (const Seeded& s : kSeeded) {
            SCOPED_TRACE(s.section);
            const TripAccumulator& grown = s.traffic_only ? driven.traffic : driven.all;
            const double speed = s.traffic_only ? std::min(top_speed, 7.0) : top_speed;
            EXPECT_NEAR(Real(ini, s.section, "trip") - s.initial.trip, grown.trip,
                        0.01 * grown.trip + speed * slack_hours);
            EXPECT_NEAR(Real(ini, s.section, "inj") - s.initial.inj, grown.inj, 0.01 * grown.inj + top_flow * slack_hours);
            EXPECT_NEAR(Real(ini, s.section, "time") - s.initial.time, grown.time, 0.01 * grown.time + slack_hours);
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
    ASSERT_TRUE(WaitForMovement()) << "the program polls the car moving";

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
    const IniFile ini = IniFile::Load(Utf8Path(Ini()));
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
    ASSERT_TRUE(WaitForMovement()) << "the program polls the car moving";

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

// A box says a thing once: a save that fails from the first minute to the close gets
// the streak's box and none at the close (which would wait for a click before the
// program ends); a vimk.ini that cannot be read gets the start's box and nothing more,
// and is left as it was. The reasons are the user's words.
TEST_F(ProgramWineTest, AFailureToldInTheRunIsNotToldAgainAtTheClose) {
    struct Row {
        const char* legend;
        bool unreadable;  // a folder in vimk.ini's place from the start
        const wchar_t* reason;
    } rows[] = {
        {"vimk.ini read-only from the first minute to the close", false, L"нет прав доступа"},
        {"a folder in vimk.ini's place", true, L"это папка, а не файл"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        if (row.unreadable) {
            SetFileAttributesW(Ini().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
            std::filesystem::remove(Ini());
            std::filesystem::create_directory(Ini());
        }
        const std::string before = row.unreadable ? "" : ReadBytes(Ini());
        fake_frontend::FakeProcess frontend;
        ASSERT_TRUE(frontend.Ready());
        Program vimk(exe_, folder_);
        ASSERT_TRUE(vimk.Started());
        ASSERT_NE(MainWindow(), nullptr);
        if (!row.unreadable) {
            ASSERT_TRUE(WaitForJournal(10));
            ASSERT_TRUE(SetFileAttributesW(Ini().wstring().c_str(), FILE_ATTRIBUTE_READONLY));
        }
        ASSERT_TRUE(WaitUntil([&] { return !OpenBoxes(vimk.Id()).empty(); },
                              row.unreadable ? kPatience : kPeriodicSavePatience));
        const std::wstring box_text = DescendantTexts(OpenBoxes(vimk.Id()).front());
        EXPECT_NE(box_text.find(L"vimk.ini"), std::wstring::npos) << "the box names the file";
        EXPECT_NE(box_text.find(row.reason), std::wstring::npos) << "and the reason in the user's words";
        for (HWND box : OpenBoxes(vimk.Id())) PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil([&] { return OpenBoxes(vimk.Id()).empty(); }, kPatience));

        ASSERT_TRUE(PostMessageW(MainWindow(), WM_CLOSE, 0, 0));
        std::size_t boxes_at_close = 0;
        const bool ended = WaitUntil(
            [&] {
                boxes_at_close = std::max(boxes_at_close, OpenBoxes(vimk.Id()).size());
                return !vimk.Running();
            },
            kPatience);
        EXPECT_EQ(boxes_at_close, 0u) << "the close tells nothing the run has told";
        if (!ended) {
            for (HWND box : OpenBoxes(vimk.Id())) PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        const std::optional<DWORD> code = vimk.ExitCodeWithin(kPatience);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0u);
        if (row.unreadable) {
            EXPECT_TRUE(std::filesystem::is_directory(Ini())) << "left as it was";
        } else {
            EXPECT_EQ(ReadBytes(Ini()), before) << "the read-only file is not replaced";
        }
    }
}

// A vimk.ini in UTF-16, as Notepad saves "Unicode": unreadable for the program,
// which says so in one Russian box at the start, naming the file in its Cyrillic
// folder with the system's separators, and runs on (on the default settings, so
// with no port of the simulator's).
TEST_F(ProgramWineTest, AnUnreadableSettingsFileIsOneRussianBoxNamingItsFolder) {
    const std::wstring utf16 = L"\uFEFF[Main]\r\nCOM=COM7\r\n";
    std::ofstream(Ini(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(utf16.data()), static_cast<std::streamsize>(utf16.size() * 2));
    Program vimk(exe_, folder_);
    ASSERT_TRUE(vimk.Started());
    ASSERT_TRUE(WaitUntil([&] { return !OpenBoxes(vimk.Id()).empty(); }, kPatience)) << "the box at the start";
    const std::wstring want = L"Не удалось прочитать файл настроек " + Ini().wstring() +
                              L": файл в кодировке UTF-16 или UTF-32, а не 8-битный текст"
                              L"\nПрограмма работает с настройками по умолчанию и не будет записывать этот файл, "
                              L"чтобы не затереть его.";
    EXPECT_EQ(BoxMessage(OpenBoxes(vimk.Id()).front()), want);
    EXPECT_EQ(Ini().wstring().find(L'/'), std::wstring::npos);
    EXPECT_NE(MainWindow(), nullptr) << "and the program runs on under it, on the default settings";
    EXPECT_EQ(OpenBoxes(vimk.Id()).size(), 1u);
}

// One steady sample (steady.samples: 3000 rpm, 60 km/h, 4.096 ms, held): the
// readouts and the values handed to the front-end are the design's texts with the
// prefix's decimal separator, whatever its code page.
class ProgramSteadyWineTest : public ProgramWineTest {};

TEST_F(ProgramSteadyWineTest, TheReadoutsAndTheTenExportedValuesAreExactTextsWithThePrefixsSeparator) {
    fake_frontend::FakeProcess frontend;
    ASSERT_TRUE(frontend.Ready());
    Program vimk(exe_, folder_);
    ASSERT_TRUE(vimk.Started());
    HWND window = MainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForJournal(20)) << "the program polls the simulator";

    const char d = PrefixDecimal();
    const std::wstring wd(1, static_cast<wchar_t>(d));
    // 4.096 ms at 3000 rpm, 4 cylinders of 160 cm³/min: 3.93216 l/h, 6.5536 l/100 km at 60 km/h.
    const std::wstring readouts[] = {
        L"4" + wd + L"096 мс", L"3" + wd + L"932 л/ч", L"60" + wd + L"0 км/ч", L"6" + wd + L"6 л/100",
        L"3000" + wd + L"0 об/мин",
    };
    std::wstring shown;
    const bool all_shown = WaitUntil(
        [&] {
            shown = L"|" + DescendantTexts(window);
            return std::all_of(std::begin(readouts), std::end(readouts),
                               [&](const std::wstring& r) { return shown.find(L"|" + r + L"|") != std::wstring::npos; });
        },
        kPatience);
    EXPECT_TRUE(all_shown) << Utf8Text(shown);

    // The last ten commands: one sample's values, in their order.
    ASSERT_GE(frontend.WaitForLog(50).size(), 50u) << "the front-end is fed";
    std::vector<std::string> log = frontend.Log();
    const std::size_t from = log.size() - log.size() % 10 - 10;
    const std::vector<std::string> last(log.begin() + static_cast<std::ptrdiff_t>(from),
                                        log.begin() + static_cast<std::ptrdiff_t>(from + 10));
    const std::string sd(1, d);
    const struct {
        const char* name;
        std::string value;  // empty: a total, which grows; one decimal with the separator
    } want[] = {
        {"vimk_rpm", "3000" + sd + "0"}, {"vimk_speed", "60" + sd + "0"}, {"vimk_dstrem", ""},
        {"vimk_ovrdst", ""},             {"vimk_trpdst", ""},             {"vimk_ovrfuel", ""},
        {"vimk_trpfuel", ""},            {"vimk_insfe", "6" + sd + "6"},  {"vimk_trpfe", ""},
        {"vimk_avgfe", ""},
    };
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(want[i].name);
        const std::string prefix = std::string("SETVAR;") + want[i].name + ";";
        ASSERT_EQ(last[i].rfind(prefix, 0), 0u) << last[i];
        const std::string value = last[i].substr(prefix.size());
        if (!want[i].value.empty()) {
            EXPECT_EQ(value, want[i].value);
        } else {
            const std::size_t separator = value.find(d);
            EXPECT_TRUE(separator != std::string::npos && separator > 0 && separator + 2 == value.size() &&
                        std::all_of(value.begin(), value.end(),
                                    [&](char c) { return c == d || (c >= '0' && c <= '9'); }))
                << "digits, the separator, one decimal: " << value;
        }
    }
    CloseAndExpectEnded0(vimk);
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
        ASSERT_TRUE(WaitForMovement()) << "the car moves";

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
        const IniFile ini = IniFile::Load(Utf8Path(Ini()));
        EXPECT_EQ(ini.Read("Main", "inj_vol").value_or("?"), "160") << "the settings were saved too";
        EXPECT_EQ(ini.Read("Main", "COM").value_or("?"), session_->Port());
    }
}

}  // namespace
