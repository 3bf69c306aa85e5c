/*
 * Runs one update check from the busy guard to the final alert. checkForUpdates marks the shared
 * Running state, then fetchVersionText and tryNextVersionFile take turns over the candidate URLs
 * until parseBuild finds a number or the list runs out. finish clears the state and queues either
 * the result alert or the failure alert, whose buttons open pages below serverRoot. The root and
 * the time-out are looked up in the defaults store at each use, not kept here.
 */
#include "app/UpdateCheck.h"

#include "app/Credits.h"
#include "app/LinkOpener.h"
#include "app/UpdateFetcher.h"
#include "documents/Prompter.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"
#include "platform/BundleInfo.h"
#include "platform/DefaultsStore.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <charconv>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <cmath>

namespace UpdateCheck {

namespace {

// localhost, 127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6.
bool isLoopback(const QString &host)
{
    // Names are compared as text and not looked up: a host other than "localhost" has to parse as
    // an address below or it isn't loopback.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4 {};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // A mapped address holds its IPv4 part in the last four bytes, so byte 12 is the first octet,
    // 127 in ::ffff:127.0.0.1.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool acceptableRoot(const QUrl &url)
{
    // atRoot replaces only the path, so a user, query or fragment let through here would stay on
    // each URL built from the root.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.path() != QLatin1String("/") && !url.path().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url.host());
}

QUrl atRoot(const QString &path)
{
    QUrl url = serverRoot();
    url.setPath(QLatin1Char('/') + path);
    return url;
}

// Takes the whole text or nothing: "412" and "+412" give 412, while "", "+", "+-5" and "412b" give
// nothing.
std::optional<Build> readInteger(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return std::nullopt;  // full-width digits and the like are no number
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // from_chars takes only "-": one "+" is ours to remove, and only before a digit.
    if (end - begin >= 2 && begin[0] == '+' && begin[1] >= '0' && begin[1] <= '9')
        ++begin;
    Build value = 0;
    const auto [stop, ec] = std::from_chars(begin, end, value, 10);
    // A number beyond 64 bits sets ec, and trailing characters leave stop short of end. Neither is
    // clamped or cut.
    if (ec != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

void raiseFrontFrame()
{
    const QList<QWidget *> windows = WindowTabs::shared().windows();
    for (QWidget *window : windows) {
        if (WindowFrame *frame = WindowTabs::shared().frameOf(window); frame && frame->isVisible()) {
            frame->raise();
            frame->activateWindow();
            return;
        }
    }
}

// Announces the start and end of a check.
class Running : public QObject {
    Q_OBJECT
public:
    bool checking = false;
    void set(bool value)
    {
        if (checking == value)
            return;
        // Stored before the signal, so a slot that calls isChecking sees the new value.
        checking = value;
        Q_EMIT changed(value);
    }
Q_SIGNALS:
    void changed(bool checking);
};

Running &running()
{
    // Never deleted, so no static destructor can take it from a late caller.
    static Running *state = new Running;
    return *state;
}

void finish(std::optional<Build> build)
{
    running().set(false);
    // The alert runs a nested loop of its own: never inside the reply's handler.
    QTimer::singleShot(0, qApp, [build] {
        if (build)
            showUpdateResult(*build);
        else
            showUpdateCheckFailed();
    });
}

QLabel *row(const QString &text, const QFont &font, const QColor &color, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Green for "New version available", readable on a light or a dark window colour.
QColor newerGreen(const QPalette &palette)
{
    // Lightness runs from 0 to 255: a window of #202020 has 32 and gets the bright green, #F0F0F0
    // has 240 and gets the dark one.
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0x4C, 0xD9, 0x64) : QColor(0x1E, 0x8A, 0x3A);
}

QWidget *makeAccessory(Build current, Build available, bool newer, const QString &message)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("updateBuilds"));
    view->setFixedSize(320, 120);
    auto *stack = new QVBoxLayout(view);
    stack->setSpacing(3);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QPalette palette = view->palette();
    QFont small = uiFont(11, QFont::Bold);
    QFont digits = monospacedDigitFont(22, QFont::DemiBold);
    // The layout is already installed on the view, so addWidget makes the view each row's parent
    // and they are deleted with it.
    stack->addWidget(row(QStringLiteral("CURRENT BUILD"), small, secondaryLabel(palette), QStringLiteral("currentTitle")));
    stack->addWidget(row(QString::number(current), digits, primaryLabel(palette), QStringLiteral("current")));
    stack->addWidget(row(QStringLiteral("AVAILABLE BUILD"), small, secondaryLabel(palette), QStringLiteral("availableTitle")));
    stack->addWidget(row(QString::number(available), digits, primaryLabel(palette), QStringLiteral("available")));
    stack->addWidget(row(message, uiFont(14, QFont::Bold), newer ? newerGreen(palette) : secondaryLabel(palette),
                         QStringLiteral("message")));
    return view;
}

} // namespace

QUrl serverRoot()
{
    if (DefaultsStore *defaults = ToolSettings::sharedDefaults()) {
        if (const std::optional<QString> setting = defaults->stringValue(serverKey)) {
            // Strict parsing makes a malformed setting invalid where the tolerant mode would
            // repair it, so acceptableRoot turns it down.
            const QUrl url(*setting, QUrl::StrictMode);
            if (acceptableRoot(url))
                return url;
        }
    }
    return QUrl(BundleInfo::website());
}

int timeoutMilliseconds()
{
    std::optional<double> seconds;
    if (DefaultsStore *defaults = ToolSettings::sharedDefaults())
        seconds = defaults->realValue(timeoutKey);
    // Zero must not pass through: Qt takes a transfer time-out of 0 as none at all.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return defaultTimeoutSeconds * 1000;
    // Rounds up, so 0.0004 s becomes 1 ms and not 0. The clamp to one day, 86,400,000 ms, comes
    // before the cast because converting a double too large for int is undefined.
    return int(std::clamp(std::ceil(*seconds * 1000), 1.0, 24.0 * 3600 * 1000));
}

QList<QUrl> versionFileURLs()
{
    // Two spellings that a server with case-sensitive paths tells apart. The second is asked for
    // only when the first yields no build.
    return {atRoot(QStringLiteral("ver_kolvane.txt")), atRoot(QStringLiteral("ver_Kolvane.txt"))};
}

QUrl websiteURL()
{
    return atRoot(QStringLiteral("kolvane.html"));
}

QUrl downloadURL()
{
    return atRoot(QStringLiteral("Kolvane.zip"));
}

bool isChecking()
{
    return running().checking;
}

QMetaObject::Connection onCheckingChanged(QObject *receiver, std::function<void(bool)> changed)
{
    // The receiver is the connection's context, so the connection ends when the receiver is
    // destroyed.
    return QObject::connect(&running(), &Running::changed, receiver, std::move(changed));
}

void checkForUpdates()
{
    if (running().checking)
        return;
    // Set before the request goes out, so a second call stops at the guard. Each path from here
    // must reach finish, or no later check could start.
    running().set(true);
    const QList<QUrl> urls = versionFileURLs();
    if (urls.isEmpty()) {
        finish(std::nullopt);
        return;
    }
    fetchVersionText(urls.first(), [urls](std::optional<QString> text) { tryNextVersionFile(text, urls, finish); });
}

void fetchVersionText(const QUrl &url, std::function<void(std::optional<QString>)> done)
{
    // A check that can't load its module fails as one the server didn't answer; the reason is
    // in the log.
    if (Result<UpdateFetcher *> fetcher = UpdateFetcher::loaded())
        (*fetcher)->fetchVersionText(url, timeoutMilliseconds(), std::move(done));
    else
        QTimer::singleShot(0, qApp, [done = std::move(done)] { done(std::nullopt); });
}

void tryNextVersionFile(const std::optional<QString> &text, QList<QUrl> remaining,
                        std::function<void(std::optional<Build>)> done)
{
    // A failed fetch and an unreadable body count alike: an HTML page answering the first URL also
    // sends the search on to the second.
    if (const std::optional<Build> build = parseBuild(text)) {
        done(build);
        return;
    }
    // Dropping the URL just tried is what ends the recursion. With two URLs, the first call leaves
    // one to fetch and the second call leaves none and reports failure.
    if (!remaining.isEmpty())
        remaining.removeFirst();
    if (remaining.isEmpty()) {
        done(std::nullopt);
        return;
    }
    const QUrl next = remaining.first();
    fetchVersionText(next, [remaining, done = std::move(done)](std::optional<QString> nextText) {
        tryNextVersionFile(nextText, remaining, done);
    });
}

std::optional<Build> parseBuild(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto isBreak = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
    };
    QStringView rest(*text);
    QStringView line;
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && !isBreak(rest.at(end)))
            ++end;
        line = rest.first(end);
        // Steps over the break too. CR LF counts as two breaks, and the empty line between them is
        // skipped by the loop.
        rest = rest.sliced(end < rest.size() ? end + 1 : end);
        // Only a truly empty line is skipped. A line of blanks is chosen and then trimmed to
        // nothing, so " \n412" gives no build, while "\r\n 412 \r\n" gives 412.
        if (!line.isEmpty())
            break;
    }
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    return readInteger(line);
}

std::optional<Build> currentBuild()
{
    const std::optional<QString> build = BundleInfo::current().build;
    if (!build)
        return std::nullopt;
    return readInteger(*build);
}

Alert makeUpdateAlert(Build available)
{
    // Without a readable build of its own the program counts as build 0, so any positive build on
    // the server is newer.
    const Build current = currentBuild().value_or(0);
    const bool newer = current < available;
    Alert alert;
    alert.icon = Alert::Icon::application;
    alert.message = newer ? QStringLiteral("New version available") : QStringLiteral("No updates yet");
    alert.informativeText = Credits::versionString();
    // showUpdateResult acts on positions in this list, 1 for the website and 2 for the download,
    // so the order must match there.
    alert.buttons = {QStringLiteral("Exit Updates"), QStringLiteral("Website"),
                     QStringLiteral("Download ") + QString::number(available)};
    // The view is made when this function is called, after the locals are gone, hence the captures
    // by value.
    alert.accessory = [current, available, newer, message = alert.message] {
        return makeAccessory(current, available, newer, message);
    };
    return alert;
}

void showUpdateResult(Build available)
{
    const Alert alert = makeUpdateAlert(available);
    raiseFrontFrame();
    const AlertAnswer answer = Prompter::shared().run(alert);
    if (answer.button == 1) {
        LinkOpener::open(websiteURL());
    } else if (answer.button == 2) {
        QUrl url = downloadURL();
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("build"), QString::number(available));
        // The current second makes the address differ between downloads, so a cache keyed on the
        // full URL doesn't answer with an earlier archive.
        query.addQueryItem(QStringLiteral("nocache"), QString::number(QDateTime::currentSecsSinceEpoch()));
        url.setQuery(query);
        LinkOpener::open(url.isValid() ? url : downloadURL());
    }
}

void showUpdateCheckFailed()
{
    Alert alert;
    alert.icon = Alert::Icon::application;
    alert.message = QStringLiteral("Update Check Failed");
    alert.informativeText = Credits::versionString() +
        QStringLiteral("\n\nUnknown error contacting update server. Visit the Kolvane website to check manually");
    // No build is known here, so there is no download button. Website keeps position 1, as in the
    // result alert.
    alert.buttons = {QStringLiteral("Exit Updates"), QStringLiteral("Website")};
    raiseFrontFrame();
    if (Prompter::shared().run(alert).button == 1)
        LinkOpener::open(websiteURL());
}

} // namespace UpdateCheck

#include "UpdateCheck.moc"
