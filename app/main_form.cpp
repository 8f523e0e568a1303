#include "app/main_form.h"

#include "ecu/link/read_thread.h"
#include "frontend/frontend_export.h"
#include "platform/error_reason.h"
#include "platform/main_thread.h"
#include "ui/gauge_pair.h"
#include "ui/round_gauge.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

std::int32_t MainFormLogic::save_counter = 0;

namespace {

// A suspend must be over well inside logind's default delay of 5 s: the reader
// thread normally leaves within one exchange and a 50 ms pause; if it has not after
// this long, its own end handler closes the port later.
constexpr std::chrono::milliseconds kSuspendStopBound{2500};

// Follows the start's error about vimk.ini in its box.
constexpr char kSavesRefusedText[] =
    "\nПрограмма работает с настройками по умолчанию и не будет записывать этот файл, "
    "чтобы не затереть его.";

// A call of the system that failed (a thread that could not start): its reason in
// the user's words where it is an error number, which the message of the standard
// library gives in English.
std::string SystemErrorText(const std::system_error& error) {
    const std::error_category& category = error.code().category();
    bool is_errno = category == std::generic_category();
#ifndef _WIN32
    is_errno = is_errno || category == std::system_category();  // errno on POSIX as well
#endif
    if (!is_errno) return error.what();
    return "Системная ошибка: " + platform::ErrorReason(error.code().value());
}

// What a save raised, as the user is told it.
template <typename Save>
std::optional<std::string> Failure(Save save) {
    try {
        save();
    } catch (const std::system_error& error) {
        return SystemErrorText(error);
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string();
    }
    return std::nullopt;
}

// Runs one event handler; what it raises is shown without waiting, as the
// application shows an error that escapes any event handler.
template <typename Handler>
void Guarded(FormWindow& window, Handler handler) {
    try {
        handler();
    } catch (const std::system_error& error) {
        window.ShowErrorWithoutWaiting(SystemErrorText(error));
    } catch (const std::exception& error) {
        window.ShowErrorWithoutWaiting(error.what());
    } catch (...) {
        window.ShowErrorWithoutWaiting(std::string());  // an object that is no exception: an empty message
    }
}

}  // namespace

MainFormLogic::MainFormLogic(FormWindow& window, FormSeparators separators_in,
                             std::unique_ptr<FrontEndExporter> exporter)
    : separators(separators_in),
      link_holder_(std::make_unique<LinkWindowState>()),
      link(*link_holder_),
      // The statistics are bound to the window's accumulators once and for good; the
      // accumulators are storage that outlives every value loaded into them below.
      current_stats(link.snapshot.Current),
      trip_stats(link.snapshot.Trip),
      total_stats(link.snapshot.Total),
      traffic_stats(link.snapshot.Traffic),
      tank_stats(link.snapshot.Tank),
      window_(window),
      frontend_exporter_(std::move(exporter)) {
    // Settings and stored accumulators; the file is read whole and closed again. A
    // trip computer that shows the problem is worth more than one that does not
    // start: a file that cannot be read leaves the defaults in place, and its error
    // is shown once the loop runs. That box is the only one of the run about the
    // file: no save of this run writes it, and none of them says so again.
    {
        IniFile file;
        try {
            file = OpenSettingsFile();
        } catch (const SettingsFileError& error) {
            saves_refused_ = true;
            window_.ShowErrorWithoutWaiting(std::string(error.what()) + kSavesRefusedText);
        }
        settings = LoadMainSettings(file, separators.decimal);
        LoadAccumulator(file, "Total", link.snapshot.Total, separators.decimal);
        LoadAccumulator(file, "Trip", link.snapshot.Trip, separators.decimal);
        LoadAccumulator(file, "Traffic", link.snapshot.Traffic, separators.decimal);
        LoadAccumulator(file, "Tank", link.snapshot.Tank, separators.decimal);
    }
    link.demo = settings.demo;

    window_.SetCaption(kProgramTitle);

    // The editors get their texts first and their change handler only then, so
    // filling them does not run it.
    window_.SetEditors({RealText(settings.inj_vol, separators.decimal), std::to_string(settings.speed),
                        std::to_string(settings.cyl)});
    window_.ConnectEditorsChange();

    window_.SetUpStatsTable();

    ClearAccumulator(link.snapshot.Current);

    // The gauges are sized from their paint surface as it stands at creation.
    window_.CreateGauges(rpmGauge, speedGauge);
}

MainFormLogic::~MainFormLogic() {
    window_.StopTimer();
    // Waits until the reader thread has left its loop, its end handler has run (which
    // closes the port) and it is gone with its log written, serving its calls meanwhile.
    StopReadThread(link, true);
    if (link.read_thread == nullptr) ClosePort(link);
    if (!saves_refused_) {
        // One box at most, and nothing the box of this streak of failures has told:
        // the two saves usually fail for one reason.
        std::vector<std::string> untold;
        const auto note = [&](const std::optional<std::string>& failure) {
            if (!failure || save_failure_shown_ == *failure) return;
            if (std::find(untold.begin(), untold.end(), *failure) == untold.end()) untold.push_back(*failure);
        };
        note(SaveTotals());
        note(SaveSettings());
        if (!untold.empty()) {
            std::string text = untold.front();
            for (std::size_t i = 1; i < untold.size(); ++i) text += "\n\n" + untold[i];
            window_.ShowShutdownError(text);
        }
    }
    DestroyGauges(rpmGauge, speedGauge);
    // A thread that did not end within its bound still writes into the link state
    // when it does: leave that state to it rather than let it write into freed memory.
    if (link.read_thread != nullptr) (void)link_holder_.release();
}

void MainFormLogic::EditorsChange() {
    const EditorTexts texts = window_.Editors();
    ApplySettingsEditors(settings, texts.edit1, texts.edit2, texts.edit3, separators.decimal);
}

std::optional<std::string> MainFormLogic::SaveTotals() {
    const std::optional<std::string> failure =
        Failure([this] { SaveAccumulators(link.snapshot, separators.decimal); });
    if (!failure) save_failure_shown_.reset();  // a streak of failures is over
    return failure;
}

std::optional<std::string> MainFormLogic::SaveSettings() {
    const std::optional<std::string> failure = Failure([this] {
        EditorsChange();
        SaveMainSettings(settings, separators.decimal);
    });
    if (!failure) save_failure_shown_.reset();
    return failure;
}

void MainFormLogic::TellFailedSave(const std::string& failure) {
    if (save_failure_shown_) return;
    save_failure_shown_ = failure;
    window_.ShowErrorWithoutWaiting(failure);
}

void MainFormLogic::StopLink(std::chrono::milliseconds bound) {
    StopReadThread(link, true, bound);
    // The port is closed here only when no thread can use it any more; otherwise the
    // thread's end handler closes it.
    if (link.read_thread == nullptr) ClosePort(link);
}

void MainFormLogic::Timer1Timer() {
    Guarded(window_, [this] { Tick(); });
}

void MainFormLogic::Tick() {
    // The reader's hand-overs since the last tick: they do not wake the main thread.
    platform::PumpQuietMainThreadCalls();

    // 1. Link supervision.
    if (link.read_thread == nullptr) {
        if (!OpenPort(link, settings.COM)) {
            window_.SetStatus("Ошибка открытия " + settings.COM);
            return;
        }
        StartReadThread(link);
    }

    // 2. Status line.
    bool fresh = false;
    std::string status;
    if (link.fresh_data) {
        link.fresh_data = false;
        fresh = true;
        status = "Данные получены";
    } else {
        status = "Ожидаем данные...";
        if (link.read_thread != nullptr) {
            const std::int32_t code = link.read_thread->result_code.load();
            if (code != kPollSampleTaken) status = "Ошибка " + std::to_string(code);
        }
    }
    window_.SetStatus(status);

    // 3. Fresh sample, strictly in this order.
    if (fresh) {
        const EngineSnapshot& s = link.snapshot;
        const double flowLph = InstantFlow(s, settings.inj_vol, settings.cyl);
        UpdateAllTripStats(current_stats, trip_stats, total_stats, traffic_stats, tank_stats,
                           settings.inj_vol, settings.cyl, settings.liter_cost);
        window_.ShowStatsTable(MakeStatsTableTexts(current_stats, trip_stats, total_stats, traffic_stats,
                                                   tank_stats, separators.decimal, separators.time));
        rpmGauge->value = s.rpm;
        speedGauge->value = s.speed_kmh;
        const double rangeKm = RemainingRange(settings.tank, tank_stats);
        const double instantL100 = InstantConsumption(flowLph, s.speed_kmh);
        window_.ShowReadouts(MakeReadoutTexts(s, trip_stats, flowLph, instantL100, rangeKm,
                                              separators.decimal, separators.time));
        ExportFrontEndVariables(*frontend_exporter_, s, trip_stats, total_stats, rangeKm, instantL100,
                                separators.decimal);
    }

    // 4. Periodic save: the 244th counted tick (250 * 244 / 1000 = 61 > 60). The product
    // is taken in 64 bits so a long streak of failing saves cannot overflow it.
    ++save_counter;
    if (static_cast<std::int64_t>(window_.TimerInterval()) * save_counter / 1000 > 60) {
        if (!saves_refused_) {
            if (const std::optional<std::string> failure = SaveTotals()) {
                // The failure ends the tick before the counter is reset, so the next
                // counted tick tries again. The gauges are still redrawn: a streak of
                // failures (a folder gone for the rest of the drive) must not freeze
                // them. The user is told once per streak, not four times a second.
                window_.RepaintGauges();
                TellFailedSave(*failure);
                return;
            }
        }
        save_counter = 0;
    }

    // 5. Repaint.
    window_.RepaintGauges();
}

// The buttons clear the accumulator in the reader thread's snapshot, under the lock
// the thread integrates under, and in the window's own copy as well: the press then
// takes effect with no thread running, and is not undone when the thread ends
// before its next hand-over (the next thread starts from the window's copy), nor by
// a hand-over the thread had queued before it.
void MainFormLogic::Button1Click() {
    Guarded(window_, [this] { ClearLinkTotal(link, &EngineSnapshot::Trip); });
}

void MainFormLogic::Button2Click() {
    Guarded(window_, [this] { ClearLinkTotal(link, &EngineSnapshot::Tank); });
}

long MainFormLogic::Dispatch(unsigned Msg, std::uintptr_t wParam) {
    if (Msg != WM_POWERBROADCAST) return 0;
    long result = 1;
    Guarded(window_, [&] { result = WMPowerBroadcast(wParam); });
    return result;
}

long MainFormLogic::WMPowerBroadcast(std::uintptr_t wParam) {
    if (wParam == PBT_APMQUERYSUSPEND) {
        window_.StopTimer();
        StopLink(kSuspendStopBound);
        // A refused file was shown at start and stays refused: no box at every suspend.
        if (!saves_refused_) {
            if (const std::optional<std::string> failure = SaveTotals()) TellFailedSave(*failure);
        }
    } else if (wParam == PBT_APMRESUMESUSPEND) {
        // Also in a thread that outlived the suspend's wait, which would otherwise
        // hand its old Current back.
        ClearLinkTotal(link, &EngineSnapshot::Current);
        window_.StartTimer();
    }
    return 1;
}
