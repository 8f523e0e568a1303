#pragma once
// The fake front-end (fake_frontend_com.exe beside the test program) as a child
// process, with the log of the commands it received, and the other Windows-side
// helpers the front-end tests share.
//
// One fake at a time: every fake shows the same window title and registers the same
// class. Under Wine a killed fake leaves its class registered for the rest of the
// Wine session (a later CoCreateInstance keeps failing with 0x800706BA), because
// Wine's RPC service never learns that the process ended. Kill() therefore also
// restarts that service under Wine, which forgets every class registration; it must
// not be used while another fake is meant to keep serving.
//
// The handles of every fake's process and main thread stay open until the test
// program ends, so that no later fake gets the same ids under Wine (see KeepId).

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace fake_frontend {

// Generous bound on the fake coming up (the first COM use of a Wine session is slow)
// and on the log receiving what was sent; only a fault goes past it.
inline constexpr std::chrono::milliseconds kWait{20000};

// The path of fake_frontend_com.exe, in the test program's own folder.
std::wstring FakePath();
// A new, empty file name in the temporary folder, for one fake's log.
std::wstring NewLogPath();
// The lines of the log at `path` (UTF-8, one command a line); none when it does not exist.
std::vector<std::string> ReadLog(const std::wstring& path);
// Waits until the log at `path` holds at least `lines` lines, or kWait has passed.
std::vector<std::string> WaitForLog(const std::wstring& path, std::size_t lines);
// How many processes of fake_frontend_com.exe are running.
int RunningFakes();
// True under Wine.
bool UnderWine();
// Asks the fake whose window is up to close, and waits until its process has ended;
// true when it ended (or there was none).
bool CloseRunningFake();

class FakeProcess {
  public:
    // Starts the fake with `options` (as fake_frontend_com takes them, without --log:
    // the log is a new file of this object's) and waits until its window is up.
    explicit FakeProcess(const std::vector<std::wstring>& options = {});
    // Closes the fake if it still runs (kills it if it does not end) and removes the log.
    ~FakeProcess();
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    // True once the window is up (its class object is registered before it).
    bool Ready() const { return ready_; }
    DWORD Id() const { return process_.dwProcessId; }
    // The commands received so far, in order; kept after the process ended.
    std::vector<std::string> Log() const { return ReadLog(log_); }
    std::vector<std::string> WaitForLog(std::size_t lines) const {
        return fake_frontend::WaitForLog(log_, lines);
    }
    // Ends the process the ordinary way (WM_CLOSE: the class is revoked); true when it ended.
    bool Close();
    // Ends the process at once, as a crash would (see the header's comment for Wine).
    void Kill();

  private:
    bool Running() const;

    std::wstring log_;
    PROCESS_INFORMATION process_{};
    bool ready_ = false;
};

// A top-level window titled "RoadRunner" of a class of the test's own, on the
// calling thread, for as long as the object lives.
class OwnFrontEndWindow {
  public:
    OwnFrontEndWindow();
    ~OwnFrontEndWindow();
    OwnFrontEndWindow(const OwnFrontEndWindow&) = delete;
    OwnFrontEndWindow& operator=(const OwnFrontEndWindow&) = delete;
    bool Ready() const { return window_ != nullptr; }

  private:
    HWND window_ = nullptr;
};

// The fake's registration replaced for as long as the object lives: removed, or with
// the arguments COM starts it with. Put back as the fixture made it afterwards.
class RegistrationChange {
  public:
    static RegistrationChange Removed();
    static RegistrationChange WithArguments(const std::wstring& arguments);
    ~RegistrationChange();
    RegistrationChange(RegistrationChange&& other) noexcept : done_(other.done_), active_(other.active_) {
        other.active_ = false;
    }
    RegistrationChange& operator=(RegistrationChange&&) = delete;
    // True when the change was made.
    bool Done() const { return done_; }

  private:
    explicit RegistrationChange(bool done) : done_(done) {}
    bool done_;
    bool active_ = true;
};

}  // namespace fake_frontend
