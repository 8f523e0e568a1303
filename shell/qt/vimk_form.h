#pragma once
// Subsystem: the main window.
// The main window's form: every component at its fixed pixel place with its colours,
// fonts and initial captions, and the refresh of the eleven readout panels.
// The window class builds on this form and adds the behaviour (timer, buttons, link).

#include "trip/trip_accumulator.h"
#include "trip/trip_stats.h"

#include <QWidget>

#include <map>
#include <string_view>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
struct FormComponent;

class TVIMK_Form : public QWidget {
    Q_OBJECT
  public:
    // Creates the components. The window is resizable, 794 x 405 at first, titled "Caption";
    // Timer1 is set up but not started.
    explicit TVIMK_Form(QWidget* parent = nullptr);
    ~TVIMK_Form() override;

    // Owned by the form through Qt's parent chain, in the order they are created.
    QFrame* Panel1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;  // tab hidden, page disabled
    QWidget* TabSheet3;  // the statistics table goes here
    QWidget* TabSheet4;  // the gauges go here

    // Readout panels and their caption labels, column by column.
    QLabel* pnlInj;
    QLabel* Label4;
    QLabel* pnlInjHour;
    QLabel* Label5;
    QLabel* pnlTime;
    QLabel* lbl_TotalTime;
    QLabel* pnlRPM;
    QLabel* Label8;
    QLabel* pnlSpeed;
    QLabel* Label6;
    QLabel* pnlCur;
    QLabel* Label7;
    QLabel* pnlVolFull;
    QLabel* lbl_TotalFuel;
    QLabel* pnlTrip;
    QLabel* lbl_TotalTrip;
    QLabel* pnlAvSpeed;
    QLabel* Label12;
    QLabel* pnlFullComp;
    QLabel* lblComp;
    QLabel* pnlPrevFullComp;
    QLabel* Label14;

    // The never-shown settings page.
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPlainTextEdit* Memo1;

    // The bottom bar.
    QFrame* Panel2;
    QLabel* lblStatus;
    QPushButton* Button1;
    QPushButton* Button2;

    QTimer* Timer1;  // 250 ms

  private:
    // The window's own row of the form table: its caption and its bevels' colours.
    QWidget* SetUpWindow(const FormComponent& c);
    // The members above, from the components built, by their names.
    void BindComponents(const std::map<std::string_view, QObject*>& built);
};
