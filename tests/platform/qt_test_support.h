#pragma once
// Helpers for the tests that run real peers: child processes whose output lines
// are watched, and waiting on the Qt event loop with a generous bound.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the Qt event loop until done() is true or timeout_ms passed; returns done().
inline bool PumpEventsUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A child process whose standard output is collected line by line. Its standard
// error goes on to the test's, so the test log shows whatever the child reports.
class Child {
public:
    Child() { process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Start(const QString& program, const QStringList& arguments, int timeout_ms = 10000) {
        process.start(program, arguments);
        return process.waitForStarted(timeout_ms);
    }
    // Everything the child wrote so far, as lines.
    QStringList Lines() {
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output.split('\n', Qt::SkipEmptyParts);
    }
    int Count(const QString& line) { return static_cast<int>(Lines().count(line)); }
    bool WaitForLineStartingWith(const QString& prefix, int timeout_ms, QString* found = nullptr) {
        return PumpEventsUntil(
            [&] {
                for (const QString& l : Lines())
                    if (l.startsWith(prefix)) {
                        if (found) *found = l;
                        return true;
                    }
                return false;
            },
            timeout_ms);
    }
    bool WaitForCount(const QString& line, int count, int timeout_ms) {
        return PumpEventsUntil([&] { return Count(line) >= count; }, timeout_ms);
    }
    void Send(const QByteArray& line) {
        process.write(line + "\n");
        process.waitForBytesWritten(5000);
    }
    void Stop() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess process;
    QString output;
};

}  // namespace testsupport
