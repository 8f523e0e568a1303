// A stand-in for systemd-logind on a private system bus, for the power tests.
// It owns org.freedesktop.login1 and serves Manager.Inhibit by handing out the
// write end of a fresh pipe, as logind does; it notices on the read end when every
// copy of that descriptor has been closed. Driven by lines on stdin:
//   sleep    emit PrepareForSleep(true)
//   wake     emit PrepareForSleep(false)
//   refuse   answer later Inhibit calls with an error
//   refuse N answer the next N Inhibit calls with an error, then hand out locks
//   accept   hand out locks again
//   hold     keep later Inhibit calls unanswered (as a logind that hangs)
//   answer   hand out a lock to every call kept so far, and answer again at once
// and reports on stdout, one line each: "ready", "inhibit WHAT WHO MODE",
// "refused", "held", "released", and "refusing"/"accepting"/"holding"/"answering"
// once a command is taken.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

class FakeManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    int refusals = 0;  // how many calls to refuse yet; negative: every one
    bool hold = false;

    // Answers the calls kept so far, each with a lock of its own.
    void AnswerHeld(QDBusConnection& bus) {
        for (HeldCall& call : held_) {
            QDBusUnixFileDescriptor lock = NewLock(call.what, call.who, call.mode);
            if (!lock.isValid()) continue;
            bus.send(call.message.createReply(QVariant::fromValue(lock)));
        }
        held_.clear();
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        Q_UNUSED(why);
        if (refusals != 0) {
            if (refusals > 0) --refusals;
            Report("refused");
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("refused"));
            return {};
        }
        if (hold) {
            setDelayedReply(true);
            held_.push_back({message(), what, who, mode});
            Report("held");
            return {};
        }
        QDBusUnixFileDescriptor lock = NewLock(what, who, mode);
        if (!lock.isValid()) sendErrorReply(QDBusError::Failed, QStringLiteral("pipe"));
        return lock;
    }

private:
    struct HeldCall {
        QDBusMessage message;
        QString what, who, mode;
    };
    std::vector<HeldCall> held_;

    QDBusUnixFileDescriptor NewLock(const QString& what, const QString& who, const QString& mode) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        auto* watch = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
        connect(watch, &QSocketNotifier::activated, this, [watch, fd = fds[0]] {
            char buffer[16];
            if (::read(fd, buffer, sizeof buffer) > 0) return;
            watch->setEnabled(false);
            watch->deleteLater();
            ::close(fd);
            Report("released");
        });
        Report("inhibit " + what.toStdString() + " " + who.toStdString() + " " + mode.toStdString());
        QDBusUnixFileDescriptor handed(fds[1]);  // takes a copy of its own
        ::close(fds[1]);
        return handed;
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        Report("no bus");
        return 1;
    }
    FakeManager manager;
    if (!bus.registerObject(kPath, &manager, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        Report("cannot own the name");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command == "sleep" || command == "wake") {
                QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("PrepareForSleep"));
                signal << (command == "sleep");
                bus.send(signal);
            } else if (command == "refuse") {
                manager.refusals = -1;
                Report("refusing");
            } else if (command.rfind("refuse ", 0) == 0) {
                manager.refusals = std::stoi(command.substr(7));
                Report("refusing");
            } else if (command == "accept") {
                manager.refusals = 0;
                Report("accepting");
            } else if (command == "hold") {
                manager.hold = true;
                Report("holding");
            } else if (command == "answer") {
                manager.hold = false;
                manager.AnswerHeld(bus);
                Report("answering");
            }
        }
    });
    Report("ready");
    return app.exec();
}

#include "fake_logind.moc"
