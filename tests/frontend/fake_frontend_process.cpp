/*
 * Runs the fake front-end as a child process on the bus the caller names and reads back the
 * commands it recorded. The constructor blocks until the child prints its first line, which
 * decides ready_. Commands come back through the record file, opened afresh for each read.
 */
#include "tests/frontend/fake_frontend_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace {
constexpr int kWaitMs = 30000;  // generous: the machine may be loaded
}

QString FakeFrontEndProgram() { return QStringLiteral(VIMK_FAKE_FRONTEND); }

FakeFrontEndProcess::FakeFrontEndProcess(const QString& bus_address, const QString& record_path,
                                         const QStringList& options)
    : record_path_(record_path) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(FakeFrontEndProgram(), QStringList{QStringLiteral("--record"), record_path} + options);
    if (!process_.waitForStarted(kWaitMs)) return;
    // A read may bring only part of a line, so this waits for a whole one; a timeout or the
    // child's exit also ends it.
    while (!process_.canReadLine() && process_.waitForReadyRead(kWaitMs)) {
    }
    ready_ = process_.readLine().trimmed() == "ready";
}

FakeFrontEndProcess::~FakeFrontEndProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(kWaitMs);
}

std::vector<std::string> FakeFrontEndProcess::Record() const {
    std::vector<std::string> lines;
    QFile file(record_path_);
    if (!file.open(QIODevice::ReadOnly)) return lines;
    QList<QByteArray> parts = file.readAll().split('\n');
    // split gives at least one part even for an empty file, so removeLast is valid; "a\nb" yields
    // just "a".
    parts.removeLast();  // empty, or a line still being written
    for (const QByteArray& line : parts) lines.push_back(line.toStdString());
    return lines;
}

// On timeout the shorter record is returned, so callers compare its size.
std::vector<std::string> FakeFrontEndProcess::WaitForRecord(std::size_t lines) const {
    QDeadlineTimer deadline(kWaitMs);
    std::vector<std::string> record = Record();
    while (record.size() < lines && !deadline.hasExpired()) {
        QThread::msleep(5);
        record = Record();
    }
    return record;
}
