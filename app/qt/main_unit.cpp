#include "app/qt/main_unit.h"

#include "app/qt/application.h"
#include "ecu/link/read_thread.h"
#include "frontend/frontend_export.h"
#include "lib/lock_object.h"
#include "platform/main_thread.h"
#include "ui/qt/gauges_page.h"
#include "ui/qt/paint_box.h"
#include "ui/round_gauge.h"
#include "ui/qt/stats_table.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <string>

TVIMK_MainForm* VIMK_MainForm = nullptr;
std::int32_t TVIMK_MainForm::save_counter = 0;

namespace {

// A suspend must be over well inside logind's default delay of 5 s: the reader
// thread normally leaves within one exchange and a 50 ms pause; if it has not after
// this long, its own end handler closes the port later.
constexpr std::chrono::milliseconds kSuspendStopBound{2500};

// The size of the gauges page at the design size of the window.
constexpr int kDesignGaugesWidth = 786;
constexpr int kDesignGaugesHeight = 300;

QString Text(const std::string& s) { return QString::fromStdString(s); }

void ReportShutdownError(const char* what) {
    if (EndingBySignal()) {
        std::fprintf(stderr, "%s: %s\n", kProgramTitle, what);
        std::fflush(stderr);
    } else {
        ShowException(QString::fromLocal8Bit(what));
    }
}

}  // namespace

TVIMK_MainForm::TVIMK_MainForm(QWidget* Owner)
    : TVIMK_Form(Owner),
      separators(SystemSeparators()),
      link_holder_(std::make_unique<LinkWindowState>()),
      link(*link_holder_),
      // The statistics are bound to the window's accumulators once and for good; the
      // accumulators are storage that outlives every value loaded into them below.
      current_stats(link.snapshot.Current),
      trip_stats(link.snapshot.Trip),
      total_stats(link.snapshot.Total),
      traffic_stats(link.snapshot.Traffic),
      tank_stats(link.snapshot.Tank) {
    // The components the window adds to the form: the grid and the gauges' paint box.
    sg1 = CreateStatsGrid(TabSheet3);
    auto* gauges_layout = new QVBoxLayout(TabSheet4);
    gauges_layout->setContentsMargins(0, 0, 0, 0);
    pbGauges = new TPaintBox(TabSheet4);
    pbGauges->setObjectName(QStringLiteral("pbGauges"));
    gauges_layout->addWidget(pbGauges);

    // Settings and stored accumulators; the file is read whole and closed again. A
    // trip computer that shows the problem is worth more than one that does not
    // start: a file that cannot be read leaves the defaults in place, and its error
    // is shown once the loop runs.
    {
        IniFile file;
        try {
            file = OpenSettingsFile();
        } catch (const SettingsFileError& error) {
            saves_refused_ = error.what();
            periodic_save_failing_ = true;  // this error stands for the whole run's saves
            ShowExceptionWithoutWaiting(QString::fromLocal8Bit(error.what()));
        }
        settings = LoadMainSettings(file, separators.decimal);
        LoadAccumulator(file, "Total", link.snapshot.Total, separators.decimal);
        LoadAccumulator(file, "Trip", link.snapshot.Trip, separators.decimal);
        LoadAccumulator(file, "Traffic", link.snapshot.Traffic, separators.decimal);
        LoadAccumulator(file, "Tank", link.snapshot.Tank, separators.decimal);
    }
    link.demo = settings.demo;

    setWindowTitle(QString::fromLatin1(kProgramTitle));

    // The editors get their texts first and their change handler only then, so
    // filling them does not run it.
    Edit1->setText(Text(RealText(settings.inj_vol, separators.decimal)));
    Edit2->setText(QString::number(settings.speed));
    Edit3->setText(QString::number(settings.cyl));
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        connect(edit, &QLineEdit::textChanged, this, [this] { ApplyEditors(); });

    SetUpStatsTable(sg1);

    ClearAccumulator(link.snapshot.Current);

    // The gauges page is redrawn four times a second. Qt widgets paint into a back
    // buffer already, so TabSheet4 needs nothing more to be double-buffered.

    // The gauges are sized from the paint box as it stands at creation: the page at
    // the window's design size. Layouts have not run before the window is shown, so
    // the page's size is taken from a layout pass, and the design size when the page
    // has none yet.
    if (layout() != nullptr) layout()->activate();
    if (Panel1->layout() != nullptr) Panel1->layout()->activate();
    gauges_layout->activate();
    if (pbGauges->width() < 2 || pbGauges->height() < 2 || !TabSheet4->testAttribute(Qt::WA_Resized))
        pbGauges->resize(kDesignGaugesWidth, kDesignGaugesHeight);
    CreateGauges(*pbGauges, rpmGauge, speedGauge);
    pbGauges->OnPaint = [this] { pbGaugesPaint(); };

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    // Centred on the screen, created visible but minimised, as an in-car program starts.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    showMinimized();
    Timer1->start();
}

TVIMK_MainForm::~TVIMK_MainForm() {
    Timer1->stop();
    // Waits until the reader thread has left its loop, its end handler has run (which
    // closes the port) and it is gone with its log written, serving its calls meanwhile.
    StopReadThread(link, true);
    if (link.read_thread == nullptr) ClosePort(link);
    try {
        SaveTotals();
    } catch (const std::exception& error) {
        ReportShutdownError(error.what());
    }
    try {
        ApplyEditors();
        SaveSettings();
    } catch (const std::exception& error) {
        ReportShutdownError(error.what());
    }
    pbGauges->OnPaint = nullptr;
    DestroyGauges(rpmGauge, speedGauge);
    // A thread that did not end within its bound still writes into the link state
    // when it does: leave that state to it rather than let it write into freed memory.
    if (link.read_thread != nullptr) (void)link_holder_.release();
}

void TVIMK_MainForm::ApplyEditors() {
    ApplySettingsEditors(settings, Edit1->text().toStdString(), Edit2->text().toStdString(),
                         Edit3->text().toStdString(), separators.decimal);
}

void TVIMK_MainForm::ThrowIfSavesRefused() const {
    if (!saves_refused_.empty()) {
        throw SettingsFileError("Сохранение отменено, чтобы не затереть файл настроек, "
                                "который не удалось прочитать при запуске: " + saves_refused_);
    }
}

void TVIMK_MainForm::SaveTotals() {
    ThrowIfSavesRefused();
    SaveAccumulators(link.snapshot, separators.decimal);
}

void TVIMK_MainForm::SaveSettings() {
    ThrowIfSavesRefused();
    SaveMainSettings(settings, separators.decimal);
}

void TVIMK_MainForm::StopLink(std::chrono::milliseconds bound) {
    StopReadThread(link, true, bound);
    // The port is closed here only when no thread can use it any more; otherwise the
    // thread's end handler closes it.
    if (link.read_thread == nullptr) ClosePort(link);
}

void TVIMK_MainForm::Timer1Timer() {
    // 1. Link supervision.
    if (link.read_thread == nullptr) {
        if (!OpenPort(link, settings.COM)) {
            lblStatus->setText(QStringLiteral("Ошибка открытия ") + Text(settings.COM));
            return;
        }
        StartReadThread(link);
    }

    // 2. Status line.
    bool fresh = false;
    QString status;
    if (link.fresh_data) {
        link.fresh_data = false;
        fresh = true;
        status = QStringLiteral("Данные получены");
    } else {
        status = QStringLiteral("Ожидаем данные...");
        if (link.read_thread != nullptr) {
            const std::int32_t code = link.read_thread->result_code.load();
            if (code != kPollSampleTaken) status = QStringLiteral("Ошибка ") + QString::number(code);
        }
    }
    lblStatus->setText(status);

    // 3. Fresh sample, strictly in this order.
    if (fresh) {
        const EngineSnapshot& s = link.snapshot;
        const double flowLph = InstantFlow(s, settings.inj_vol, settings.cyl);
        UpdateAllTripStats(current_stats, trip_stats, total_stats, traffic_stats, tank_stats,
                           settings.inj_vol, settings.cyl, settings.liter_cost);
        RefreshStatsTable(sg1, current_stats, trip_stats, total_stats, traffic_stats, tank_stats,
                          separators.decimal, separators.time);
        UpdateGaugeValues(*rpmGauge, *speedGauge, s);
        const double rangeKm = RemainingRange(settings.tank, tank_stats);
        const double instantL100 = InstantConsumption(flowLph, s.speed_kmh);
        RefreshReadouts(*this, s, trip_stats, flowLph, instantL100, rangeKm, separators.decimal,
                        separators.time);
        ExportFrontEndVariables(frontend_exporter_, s, trip_stats, total_stats, rangeKm,
                                instantL100, separators.decimal);
    }

    // 4. Periodic save: the 244th counted tick (250 * 244 / 1000 = 61 > 60). The product
    // is taken in 64 bits so a long streak of failing saves cannot overflow it.
    ++save_counter;
    if (static_cast<std::int64_t>(Timer1->interval()) * save_counter / 1000 > 60) {
        try {
            SaveTotals();
        } catch (...) {
            // The failure ends the tick before the counter is reset, so the next
            // counted tick tries again. The gauges are still redrawn: a streak of
            // failures (a folder gone for the rest of the drive) must not freeze
            // them. The user is told once per streak, not four times a second.
            pbGauges->update();
            if (!periodic_save_failing_) {
                periodic_save_failing_ = true;
                throw;
            }
            return;
        }
        periodic_save_failing_ = false;
        save_counter = 0;
    }

    // 5. Repaint.
    pbGauges->update();
}

// The buttons clear the accumulator in the reader thread's snapshot, under the lock
// the thread integrates under, and in the window's own copy as well: the press then
// takes effect with no thread running, and is not undone when the thread ends
// before its next hand-over (the next thread starts from the window's copy).
void TVIMK_MainForm::Button1Click() {
    if (link.read_thread != nullptr) {
        lib::Locker guard(&global_lock);
        ClearAccumulator(link.read_thread->snapshot.Trip);
    }
    ClearAccumulator(link.snapshot.Trip);
}

void TVIMK_MainForm::Button2Click() {
    if (link.read_thread != nullptr) {
        lib::Locker guard(&global_lock);
        ClearAccumulator(link.read_thread->snapshot.Tank);
    }
    ClearAccumulator(link.snapshot.Tank);
}

void TVIMK_MainForm::pbGaugesPaint() {
    if (rpmGauge != nullptr && speedGauge != nullptr) ::pbGaugesPaint(*rpmGauge, *speedGauge);
}

long TVIMK_MainForm::Dispatch(unsigned Msg, std::uintptr_t wParam) {
    if (Msg == WM_POWERBROADCAST) return WMPowerBroadcast(wParam);
    return 0;
}

long TVIMK_MainForm::WMPowerBroadcast(std::uintptr_t wParam) {
    if (wParam == PBT_APMQUERYSUSPEND) {
        Timer1->stop();
        StopLink(kSuspendStopBound);
        // A refused file was shown at start and stays refused: no box at every suspend.
        if (saves_refused_.empty()) SaveTotals();
    } else if (wParam == PBT_APMRESUMESUSPEND) {
        ClearAccumulator(link.snapshot.Current);
        // A thread that outlived the suspend's wait would hand its old Current back.
        if (link.read_thread != nullptr) {
            lib::Locker guard(&global_lock);
            ClearAccumulator(link.read_thread->snapshot.Current);
        }
        Timer1->start();
    }
    return 1;
}
