#pragma once
// The main form's logic on a recording window, in a program directory of its own,
// with the dispatcher pumped by the test and the front-end commands recorded by an
// export thread of the test's own. The test runs the main cycle tick by tick.

#include "app/ini_file.h"
#include "app/main_form.h"
#include "ecu/link/read_thread.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "tests/app/recording_window.h"
#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainThread();
        MainFormLogic::save_counter = 0;
    }
    void TearDown() override {
        form.reset();
        EXPECT_TRUE(platform::WaitForAllThreadsGone(std::chrono::seconds(20)));
    }

    std::string IniPath() const { return dir.File("vimk.ini"); }
    bool IniExists() const { return std::filesystem::exists(IniPath()); }
    void WriteIni(const std::string& text) const { WriteBytes(IniPath(), text); }
    std::string ReadIni() const { return ReadBytes(IniPath()); }
    IniFile Ini() const { return IniFile::Load(IniPath()); }
    void RemoveIni() const { std::filesystem::remove_all(IniPath()); }
    // The program's folder goes away (a removed stick), or comes back.
    void FolderGone() const { lib::SetProgramDirectoryForTests(dir.File("gone")); }
    void FolderBack() const { lib::SetProgramDirectoryForTests(dir.path()); }

    MainFormLogic& MakeForm(FormSeparators separators = {'.', ':'}) {
        auto exporter = std::unique_ptr<FrontEndExporter>(new FrontEndExporter(
            [this](const std::vector<std::string>& commands) {
                {
                    std::lock_guard<std::mutex> guard(exported_mutex_);
                    exported_.push_back(commands);
                }
                exported_changed_.notify_all();
                return true;
            }));
        form = std::make_unique<MainFormLogic>(window, separators, std::move(exporter));
        window.logic = form.get();
        return *form;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) form->Timer1Timer();
    }
    // Serves the reader thread's calls until done() or a generous bound.
    static bool PumpUntil(const std::function<bool()>& done) {
        return platform::PumpMainThreadUntil(done, std::chrono::seconds(30));
    }
    // Waits for the n-th sample's commands on the export thread.
    std::vector<std::string> ExportedSample(std::size_t n) {
        std::unique_lock<std::mutex> lock(exported_mutex_);
        exported_changed_.wait_for(lock, std::chrono::seconds(30), [&] { return exported_.size() >= n; });
        return exported_.size() >= n ? exported_[n - 1] : std::vector<std::string>{};
    }

    TempDir dir;  // the program's folder while the test runs
    std::mutex exported_mutex_;
    std::condition_variable exported_changed_;
    std::vector<std::vector<std::string>> exported_;
    RecordingWindow window;
    std::unique_ptr<MainFormLogic> form;  // goes first, with the export thread
};
