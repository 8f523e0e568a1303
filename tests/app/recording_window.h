#pragma once
// A window for the main form's logic that shows nothing and records everything:
// the calls in their order, the texts last shown, the timer's state, the errors.
// The gauges it creates draw on a recording canvas.

#include "app/form_window.h"
#include "app/main_form.h"
#include "tests/ui/recording_canvas.h"
#include "ui/round_gauge.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class RecordingWindow : public FormWindow {
public:
    // One line per call, in order: "caption Orlimax", "status Ожидаем данные...",
    // "editors 160|6000|4", "editors connected", "table set up", "table",
    // "readouts", "gauges created", "repaint", "timer start", "timer stop",
    // "error <message>", "shutdown error <message>".
    std::vector<std::string> calls;

    std::string caption = "Caption";
    std::string status = "Status...";
    std::optional<ReadoutTexts> readouts;
    std::optional<StatsTableTexts> table;
    EditorTexts editors{"60", "1", "1"};
    bool editors_connected = false;
    bool timer_active = true;  // enabled from the start, as Timer1 is
    int interval_ms = 250;
    int repaints = 0;
    std::vector<std::string> errors;
    std::vector<std::string> shutdown_errors;
    // The gauges' values (rpm, km/h) when the table and the readouts were shown.
    std::pair<double, double> gauges_at_table{-1, -1};
    std::pair<double, double> gauges_at_readouts{-1, -1};

    // Set by the test once the logic exists, for the editors' change handler.
    MainFormLogic* logic = nullptr;

    // As a user's edit: the text changes, and the handler runs once connected.
    void Type(std::string EditorTexts::*editor, const std::string& text) {
        editors.*editor = text;
        if (editors_connected && logic != nullptr) logic->EditorsChange();
    }

    std::size_t Count(const std::string& call) const {
        std::size_t n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }

    void SetCaption(const std::string& text) override {
        caption = text;
        calls.push_back("caption " + text);
    }
    void SetStatus(const std::string& text) override {
        status = text;
        calls.push_back("status " + text);
    }
    void ShowReadouts(const ReadoutTexts& texts) override {
        readouts = texts;
        gauges_at_readouts = Gauges();
        calls.push_back("readouts");
    }
    void SetUpStatsTable() override { calls.push_back("table set up"); }
    void ShowStatsTable(const StatsTableTexts& texts) override {
        table = texts;
        gauges_at_table = Gauges();
        calls.push_back("table");
    }
    EditorTexts Editors() const override { return editors; }
    void SetEditors(const EditorTexts& texts) override {
        editors = texts;
        calls.push_back("editors " + texts.edit1 + "|" + texts.edit2 + "|" + texts.edit3);
        if (editors_connected && logic != nullptr) logic->EditorsChange();
    }
    void ConnectEditorsChange() override {
        editors_connected = true;
        calls.push_back("editors connected");
    }
    void CreateGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) override {
        rpmGauge = new TRoundGauge(588, 150, 145, 45, 6000, 1000, 500, canvas, clWhite, clRed, clGray);
        speedGauge = new TRoundGauge(196, 150, 145, 45, 180, 20, 10, canvas, clWhite, clRed, clGray);
        rpm_gauge_ = rpmGauge;
        speed_gauge_ = speedGauge;
        calls.push_back("gauges created");
    }
    void RepaintGauges() override {
        ++repaints;
        calls.push_back("repaint");
    }
    void StartTimer() override {
        timer_active = true;
        calls.push_back("timer start");
    }
    void StopTimer() override {
        timer_active = false;
        calls.push_back("timer stop");
    }
    int TimerInterval() const override { return interval_ms; }
    void ShowErrorWithoutWaiting(const std::string& message) override {
        errors.push_back(message);
        calls.push_back("error " + message);
    }
    void ShowShutdownError(const std::string& message) override {
        shutdown_errors.push_back(message);
        calls.push_back("shutdown error " + message);
    }

    RecordingCanvas canvas;

private:
    std::pair<double, double> Gauges() const {
        if (rpm_gauge_ == nullptr || speed_gauge_ == nullptr) return {-1, -1};
        return {rpm_gauge_->value, speed_gauge_->value};
    }
    TRoundGauge* rpm_gauge_ = nullptr;
    TRoundGauge* speed_gauge_ = nullptr;
};
