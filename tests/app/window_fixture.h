#pragma once
// The Qt main window in a program directory of its own, with the dispatcher pumped
// by the test and the error display recorded instead of shown. MakeForm stops the
// QTimer: those tests run the main cycle themselves, tick by tick.

#include "shell/qt/application.h"
#include "shell/qt/main_unit.h"
#include "app/ini_file.h"
#include "ecu/link/read_thread.h"
#include "lib/program_dir.h"
#include "platform/main_thread.h"
#include "platform/thread.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        lib::SetProgramDirectoryForTests(dir.path().toStdString());
        platform::SetMainThread();
        MainFormLogic::save_counter = 0;
        SetExceptionDisplayForTests([this](const QString& message) { shown.push_back(message); });
    }
    void TearDown() override {
        form.reset();
        platform::WaitForAllThreadsGone(std::chrono::seconds(20));
        SetExceptionDisplayForTests(nullptr);
        lib::SetProgramDirectoryForTests("");
    }

    std::string IniPath() const { return dir.filePath("vimk.ini").toStdString(); }
    bool IniExists() const { return QFile::exists(dir.filePath("vimk.ini")); }
    void WriteIni(const std::string& text) const {
        std::ofstream(IniPath(), std::ios::binary) << text;
    }
    std::string ReadIni() const {
        std::ifstream in(IniPath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    IniFile Ini() const { return IniFile::Load(IniPath()); }
    void RemoveIni() const { QFile::remove(dir.filePath("vimk.ini")); }

    TVIMK_MainForm& MakeForm() {
        form = std::make_unique<TVIMK_MainForm>();
        form->Timer1->stop();
        return *form;
    }
    QString Status() const { return form->lblStatus->text(); }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) form->Timer1Timer();
    }
    // Serves the reader thread's calls until done() or a generous bound.
    static bool PumpUntil(const std::function<bool()>& done) {
        return platform::PumpMainThreadUntil(done, std::chrono::seconds(20));
    }

    QTemporaryDir dir;
    std::unique_ptr<TVIMK_MainForm> form;
    std::vector<QString> shown;
};
