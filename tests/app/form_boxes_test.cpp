// The form's error boxes over a whole run: a vimk.ini that cannot be read, saves
// that fail for a while or for good, and the close, each telling the user a thing
// once. The program's folder stands in for a failing card: gone (no such folder) or
// a file in its place (not a folder).

#include "tests/app/form_fixture.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <vector>

namespace {

using FormBoxesTest = FormTest;

enum class Step {
    kSaveDue,       // 244 ticks: a periodic save comes due, or is retried on every tick
    kSuspend,       // a suspend (which saves) and the resume
    kFolderGone,    // the folder is gone
    kFolderAFile,   // a file of the folder's name is there instead
    kFolderBack,    // the folder is back
};

TEST_F(FormBoxesTest, EachFailureIsToldOnceAndTheCloseAddsNoCopy) {
    const std::string read_failed = "Не удалось прочитать файл настроек " + IniPath() +
                                    ": это папка, а не файл\nПрограмма работает с настройками по умолчанию "
                                    "и не будет записывать этот файл, чтобы не затереть его.";
    const std::string gone = "Не удалось записать файл настроек " + dir.File("gone") +
                             "/vimk.ini: нет такого файла или папки";
    // A save reads the file first, and fails there.
    const std::string a_file = "Не удалось прочитать файл настроек " + dir.File("gone") +
                               "/vimk.ini: часть пути не является папкой";
    struct Row {
        const char* legend;
        bool unreadable;  // a folder in vimk.ini's place at start
        std::vector<Step> steps;  // then the close
        std::vector<std::string> boxes;  // shown while the form runs, in order
        std::vector<std::string> shutdown_boxes;
    } rows[] = {
        {"unreadable at start, then the close", true, {}, {read_failed}, {}},
        {"unreadable at start, then saves due and a suspend: the start's box only", true,
         {Step::kSaveDue, Step::kSuspend, Step::kSaveDue}, {read_failed}, {}},
        {"saves fail 245 times, the close fails the same way: one box", false,
         {Step::kSaveDue, Step::kFolderGone, Step::kSaveDue, Step::kSaveDue}, {gone}, {}},
        {"a streak that a suspend's failing save goes on: still one box", false,
         {Step::kSaveDue, Step::kFolderGone, Step::kSaveDue, Step::kSuspend, Step::kSaveDue}, {gone}, {}},
        {"fails, succeeds, fails again: a new streak, a new box", false,
         {Step::kFolderGone, Step::kSaveDue, Step::kFolderBack, Step::kSaveDue, Step::kFolderGone,
          Step::kSaveDue, Step::kFolderBack},
         {gone, gone}, {}},
        {"a streak over by a suspend's save: the close's failure is told", false,
         {Step::kFolderGone, Step::kSaveDue, Step::kFolderBack, Step::kSuspend, Step::kFolderGone},
         {gone}, {gone}},
        {"no failure until the close: both final saves fail, one box", false, {Step::kFolderGone}, {}, {gone}},
        {"a streak, then another reason at the close: that reason once", false,
         {Step::kFolderGone, Step::kSaveDue, Step::kFolderAFile}, {gone}, {a_file}},
        {"a streak that ends at the close: nothing at the close", false,
         {Step::kFolderGone, Step::kSaveDue, Step::kFolderBack}, {gone}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        FolderBack();
        std::filesystem::remove_all(dir.File("gone"));
        RemoveIni();
        if (row.unreadable) {
            std::filesystem::create_directory(IniPath());
        } else {
            WriteIni("[Main]\ndemo=1\n");
        }
        window = RecordingWindow();
        MainFormLogic::save_counter = 0;
        MainFormLogic& f = MakeForm();
        f.link.demo = true;  // polls and counts ticks on the defaults too
        for (const Step step : row.steps) {
            switch (step) {
                case Step::kSaveDue:
                    Ticks(244);
                    break;
                case Step::kSuspend:
                    EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1);
                    EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND), 1);
                    break;
                case Step::kFolderGone:
                    FolderGone();
                    break;
                case Step::kFolderAFile:
                    WriteBytes(dir.File("gone"), "");
                    break;
                case Step::kFolderBack:
                    FolderBack();
                    break;
            }
        }
        EXPECT_EQ(window.errors, row.boxes);
        form.reset();
        EXPECT_EQ(window.shutdown_errors, row.shutdown_boxes);
        EXPECT_EQ(window.errors, row.boxes) << "the close shows no box of the running form";
        EXPECT_TRUE(platform::WaitForAllThreadsGone(std::chrono::seconds(20)));
    }
    FolderBack();
    std::filesystem::remove_all(IniPath());
}

// A window whose timer cannot start: the system's call failed for want of a resource.
class TimerlessWindow : public RecordingWindow {
public:
    std::error_code failure;
    void StartTimer() override {
        if (failure) throw std::system_error(failure, "timer");
        RecordingWindow::StartTimer();
    }
};

TEST(FormSystemErrors, AFailedCallOfTheSystemIsToldInRussian) {
    platform::SetMainThread();
    TempDir dir;
    {
        TimerlessWindow window;
        MainFormLogic form(window, {'.', ':'}, std::make_unique<FrontEndExporter>(
                                                   [](const std::vector<std::string>&) { return true; }));
        window.failure = std::error_code(EAGAIN, std::generic_category());
        EXPECT_EQ(form.Dispatch(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND), 1);
        EXPECT_EQ(window.errors, std::vector<std::string>{"Системная ошибка: ресурс временно недоступен"});
    }
    EXPECT_TRUE(platform::WaitForAllThreadsGone(std::chrono::seconds(20)));
}

}  // namespace
