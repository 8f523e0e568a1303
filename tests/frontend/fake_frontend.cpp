// A stand-in for the car PC's front-end on a D-Bus session bus.
//
// It owns the bus name "RoadRunner.SDK" on the bus that DBUS_SESSION_BUS_ADDRESS
// names and serves Execute(s) on object "/", interface "RoadRunner.SDK", replying
// with an empty method return. Once the name is owned it prints "ready" on its own
// line of stdout (flushed), so a test knows when to begin.
//
//   fake_frontend [--record FILE] [--fail-call N]... [--fail-all] [--delay-ms MS]
//                 [--no-reply] [--no-execute] [--no-object] [--swap-pairs]
//
//   --record FILE  append the argument of every Execute call that reaches the object
//                  to FILE, one per line, flushed before the call is answered
//   --fail-call N  answer the Nth Execute call (counted from 1 over the whole run)
//                  with the error RoadRunner.SDK.Error.Failed; may be repeated
//   --fail-all     answer every Execute call with that error
//   --delay-ms MS  sleep MS milliseconds before each answer (the whole program
//                  stalls, as a busy front-end would)
//   --no-reply     never answer Execute at all
//   --swap-pairs   answer Execute calls out of order: a call's answer waits for the
//                  next call, which is answered first (or for 50 ms, when no next
//                  call comes)
//   --no-execute   the object "/" exists but has no Execute: every call is answered
//                  with UnknownMethod (still recorded, so a test sees the attempt)
//   --no-object    own the name only; there is no object "/" to call
//
// It runs until it is killed (SIGTERM) or its bus goes away; the record is flushed
// line by line, so nothing is lost. Exit codes: 2 for a bad command line, 3 when the bus or the name
// cannot be had.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

struct Options {
    const char* record = nullptr;
    QSet<long> fail_calls;
    bool fail_all = false;
    long delay_ms = 0;
    bool no_reply = false;
    bool no_execute = false;
    bool no_object = false;
    bool swap_pairs = false;
};

class FakeFrontEnd : public QDBusVirtualObject {
  public:
    explicit FakeFrontEnd(const Options& options) : options_(options) {
        if (options_.record) record_ = std::fopen(options_.record, "a");
    }
    ~FakeFrontEnd() override {
        if (record_) std::fclose(record_);
    }

    QString introspect(const QString& path) const override {
        if (path != QLatin1String("/")) return {};
        if (options_.no_execute) {
            return QStringLiteral("<interface name=\"RoadRunner.SDK\"/>");
        }
        return QStringLiteral(
            "<interface name=\"RoadRunner.SDK\">"
            "<method name=\"Execute\"><arg name=\"command\" type=\"s\" direction=\"in\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        const bool is_execute = message.path() == QLatin1String("/") &&
                                message.member() == QLatin1String("Execute") &&
                                message.signature() == QLatin1String("s") &&
                                (message.interface().isEmpty() ||
                                 message.interface() == QLatin1String("RoadRunner.SDK"));
        if (!is_execute) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                QStringLiteral("Only Execute(s) is served")));
            return true;
        }
        Record(message.arguments().first().toString());
        if (options_.no_execute) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                QStringLiteral("No such method \"Execute\"")));
            return true;
        }
        ++calls_;
        if (options_.no_reply) return true;
        if (options_.delay_ms > 0) QThread::msleep(static_cast<unsigned long>(options_.delay_ms));
        const QDBusMessage answer =
            options_.fail_all || options_.fail_calls.contains(calls_)
                ? message.createErrorReply(QStringLiteral("RoadRunner.SDK.Error.Failed"),
                                           QStringLiteral("Failed as asked"))
                : message.createReply();
        if (!options_.swap_pairs) {
            connection.send(answer);
        } else if (held_) {
            connection.send(answer);
            connection.send(*std::exchange(held_, std::nullopt));
        } else {
            held_ = answer;
            QTimer::singleShot(50, [this, connection] {
                if (held_) connection.send(*std::exchange(held_, std::nullopt));
            });
        }
        return true;
    }

  private:
    void Record(const QString& command) {
        if (!record_) return;
        const QByteArray text = command.toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), record_);
        std::fputc('\n', record_);
        std::fflush(record_);
    }

    const Options& options_;
    std::FILE* record_ = nullptr;
    long calls_ = 0;
    std::optional<QDBusMessage> held_;  // an answer waiting for the next call's (--swap-pairs)
};

bool ParseCount(const char* text, long* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0) return false;
    *out = value;
    return true;
}

int Usage(const char* what) {
    std::fprintf(stderr, "fake_frontend: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        long number = 0;
        if (arg == "--record" && has_value) {
            options.record = argv[++i];
        } else if (arg == "--fail-call" && has_value && ParseCount(argv[i + 1], &number)) {
            options.fail_calls.insert(number);
            ++i;
        } else if (arg == "--fail-all") {
            options.fail_all = true;
        } else if (arg == "--delay-ms" && has_value && ParseCount(argv[i + 1], &number)) {
            options.delay_ms = number;
            ++i;
        } else if (arg == "--no-reply") {
            options.no_reply = true;
        } else if (arg == "--no-execute") {
            options.no_execute = true;
        } else if (arg == "--no-object") {
            options.no_object = true;
        } else if (arg == "--swap-pairs") {
            options.swap_pairs = true;
        } else {
            return Usage(("bad argument: " + arg).c_str());
        }
    }

    QCoreApplication app(argc, argv);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Usage("no session bus") + 1;
    FakeFrontEnd object(options);
    if (!options.no_object &&
        !bus.registerVirtualObject(QStringLiteral("/"), &object, QDBusConnection::SingleNode)) {
        return Usage("cannot register object /") + 1;
    }
    if (!bus.registerService(QStringLiteral("RoadRunner.SDK"))) {
        return Usage("cannot own RoadRunner.SDK") + 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Outlive no bus: a daemon that ends takes its front-end with it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&bus] {
        if (!bus.isConnected()) QCoreApplication::exit(0);
    });
    watch.start(200);
    return app.exec();
}
