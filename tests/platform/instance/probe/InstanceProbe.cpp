// Usage (the runtime folder comes from XDG_RUNTIME_DIR, as in the program):
//   kolvane_instance_probe run [--ack-ms N] [open:/path | openPicture:/path | activate ...]
//       a copy of the program: hands its messages to a running primary, or is the primary and
//       prints what it receives ("got open /path"); ends when its standard input closes
//   kolvane_instance_probe drop-unanswered
//       holds the lock and listens; the first peer's message is read, then the lock is released
//       and the connection closed without an answer
//   kolvane_instance_probe hang
//       holds the lock and listens, reads what peers send and never answers
//   kolvane_instance_probe foreign open:/path
//       gives up the root user (keeping the right to pass file permissions), then sends
#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>

#include <cstdio>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

std::optional<InstanceMessage> parse(const QString &text)
{
    if (text == QLatin1String("activate"))
        return InstanceMessage{InstanceMessage::Kind::activate, {}};
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString kind = text.left(colon);
    const QString path = text.mid(colon + 1);
    if (kind == QLatin1String("open"))
        return InstanceMessage{InstanceMessage::Kind::open, path};
    if (kind == QLatin1String("openPicture"))
        return InstanceMessage{InstanceMessage::Kind::openPicture, path};
    return std::nullopt;
}

QString describe(const InstanceMessage &message)
{
    QString text = rawValue(message.kind);
    if (!message.path.isEmpty())
        text += QLatin1Char(' ') + message.path;
    return text;
}

// Quits when the test closes our standard input.
void quitAtEndOfInput(QCoreApplication &app)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, &app] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            notifier->setEnabled(false);
            app.quit();
        }
    });
}

int run(QCoreApplication &app, QStringList args)
{
    InstanceLink::Timing timing;
    if (args.size() >= 2 && args.first() == QLatin1String("--ack-ms")) {
        timing.acknowledgementMs = args.at(1).toInt();
        args = args.mid(2);
    }
    QList<InstanceMessage> messages;
    for (const QString &arg : args) {
        if (std::optional<InstanceMessage> message = parse(arg))
            messages.append(*message);
    }
    SingleInstance instance([](const InstanceMessage &message) { say(QStringLiteral("got ") + describe(message)); },
                            InstancePlaces::defaultRuntimeRoot(), timing);
    SingleInstance::Role role = instance.start();
    say(QStringLiteral("role ") + rawValue(role));
    if (role == SingleInstance::Role::secondary) {
        while (!messages.isEmpty() && instance.send(messages.first()))
            messages.removeFirst();
        if (messages.isEmpty()) {
            say(QStringLiteral("handed-over"));
            return 0;
        }
        role = instance.becomePrimary();
        say(QStringLiteral("took-over ") + rawValue(role));
    }
    for (const InstanceMessage &message : messages)
        say(QStringLiteral("self ") + describe(message));
    instance.deliverMessages();
    say(QStringLiteral("ready"));
    quitAtEndOfInput(app);
    return app.exec();
}

// A primary that takes the lock and listens, then misbehaves with the first peer.
int misbehave(QCoreApplication &app, bool releaseAndDrop)
{
    const std::optional<InstancePlaces> places = InstancePlaces::prepare();
    if (!places)
        return 3;
    QLockFile lock(places->lockPath);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return 3;
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(places->socketPath);
    if (!server.listen(places->socketPath))
        return 3;
    QObject::connect(&server, &QLocalServer::newConnection, &app, [&] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                socket->readAll();
                say(QStringLiteral("read"));
                if (!releaseAndDrop)
                    return;
                lock.unlock();
                server.close();
                socket->abort();
                say(QStringLiteral("dropped"));
            });
        }
    });
    say(QStringLiteral("listening"));
    quitAtEndOfInput(app);
    return app.exec();
}

// Becomes the unprivileged user "nobody" while keeping the right to pass file permissions, so
// that only the peer check can stop the message.
bool becomeAnotherUser()
{
    if (::geteuid() != 0 || ::prctl(PR_SET_KEEPCAPS, 1L, 0L, 0L, 0L) != 0)
        return false;
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    data[0].permitted = data[0].effective = 1u << CAP_DAC_OVERRIDE;
    return ::syscall(SYS_capset, &header, data) == 0 && ::geteuid() == 65534;
}

int foreign(const QStringList &args)
{
    const std::optional<InstancePlaces> places = InstancePlaces::prepare();
    const std::optional<InstanceMessage> message = args.isEmpty() ? std::nullopt : parse(args.first());
    if (!places || !message)
        return 3;
    if (!becomeAnotherUser()) {
        say(QStringLiteral("cannot-change-user"));
        return 4;
    }
    std::unique_ptr<InstanceLink> link = InstanceLink::connect(places->socketPath, {500, 50, 2000});
    say(link ? QStringLiteral("connected") : QStringLiteral("no-connection"));
    say(link && link->send(*message) ? QStringLiteral("acknowledged") : QStringLiteral("unanswered"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kolvane"));
    QStringList args = app.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == QLatin1String("run"))
        return run(app, args);
    if (mode == QLatin1String("drop-unanswered"))
        return misbehave(app, true);
    if (mode == QLatin1String("hang"))
        return misbehave(app, false);
    if (mode == QLatin1String("foreign"))
        return foreign(args);
    return 2;
}
