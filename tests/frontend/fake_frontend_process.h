#pragma once
// The fake front-end (fake_frontend) run as a child process on a given bus, with the
// record of the commands it received.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Path of the fake front-end program, set by the build.
QString FakeFrontEndProgram();

class FakeFrontEndProcess {
  public:
    // `options` as fake_frontend takes them, without --record: the record goes to
    // `record_path`.
    FakeFrontEndProcess(const QString& bus_address, const QString& record_path,
                        const QStringList& options = {});
    ~FakeFrontEndProcess();
    FakeFrontEndProcess(const FakeFrontEndProcess&) = delete;
    FakeFrontEndProcess& operator=(const FakeFrontEndProcess&) = delete;

    // True once the fake owns its name and serves.
    bool Ready() const { return ready_; }
    // The commands received so far, in order.
    std::vector<std::string> Record() const;
    // Waits (generously) until the record holds at least `lines` lines; returns the record.
    std::vector<std::string> WaitForRecord(std::size_t lines) const;

  private:
    QProcess process_;
    QString record_path_;
    bool ready_ = false;
};
