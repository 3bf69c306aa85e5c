/*
 * Tests how an update check reads a published build number, takes its server and timeout from the
 * settings, and reports the outcome in an alert. The parsing, settings and alert tests call the
 * UpdateCheck functions directly. The server tests store the root of an UpdateServer in the
 * settings, start checkForUpdates and run the event loop until the prompter has recorded an alert,
 * then compare that alert with the requests the server saw. UpdateSettings clears the shared
 * settings after each test, and the alert and server fixtures inherit that cleanup. A button has
 * to be queued before a check starts, because the prompter answers the alert when it comes up.
 */
#include "app/Credits.h"
#include "app/UpdateCheck.h"
#include "UpdateServer.h"
#include "documents/support/ScriptedPrompter.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "platform/BundleInfo.h"
#include "platform/DefaultsStore.h"
#include "support/OpenedURLs.h"
#include "support/Waiting.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using UpdateCheck::Build;

namespace {

// --- parsing -----------------------------------------------------------------------------------

struct ParseCase {
    const char *name;
    // No value stands for having no text to read at all, which is a separate case from a text
    // without a number.
    std::optional<QString> text;
    // No value means the text must be refused, not read as 0.
    std::optional<Build> build;
};

class ParseBuildTest : public ::testing::TestWithParam<ParseCase> {};

// A line of spaces counts as non-empty: "\n1234" gives 1234, but "   \n1234" gives nothing,
// because the first line is chosen before it is trimmed.
TEST_P(ParseBuildTest, ReadsTheFirstNonEmptyLine)
{
    EXPECT_EQ(UpdateCheck::parseBuild(GetParam().text), GetParam().build);
}

// The number must fill its line once the ends are trimmed, so "12 34" and "12a4" fail as a whole
// instead of giving 12. One sign is allowed, and only ASCII decimal digits count. U+2028 ends a
// line, so 8 and 9 on either side of it give 8, while U+00A0 is not trimmed and spoils the line.
// 9223372036854775807 is the largest value that fits; one more gives nothing instead of wrapping
// round.
INSTANTIATE_TEST_SUITE_P(
    UpdateCheck, ParseBuildTest,
    ::testing::Values(
        ParseCase{"trimmed", QStringLiteral("  1234 \n1300"), 1234}, ParseCase{"emptyFirst", QStringLiteral("\n1234"), 1234},
        ParseCase{"crlf", QStringLiteral("1234\r\n"), 1234}, ParseCase{"tabs", QStringLiteral("\t1234\t"), 1234},
        ParseCase{"verticalTab", QStringLiteral("\v\f1234"), 1234},
        ParseCase{"nextLine", QString(QChar(0x85)) + QStringLiteral("7"), 7},
        ParseCase{"lineSeparator", QStringLiteral("8") + QChar(0x2028) + QStringLiteral("9"), 8},
        ParseCase{"plus", QStringLiteral("+12"), 12}, ParseCase{"minus", QStringLiteral("-5"), -5},
        ParseCase{"lowest", QStringLiteral("-9223372036854775808"), std::numeric_limits<Build>::min()},
        ParseCase{"highest", QStringLiteral("9223372036854775807"), std::numeric_limits<Build>::max()},
        ParseCase{"beyond", QStringLiteral("9223372036854775808"), std::nullopt},
        ParseCase{"letter", QStringLiteral("12a4"), std::nullopt}, ParseCase{"plusAlone", QStringLiteral("+"), std::nullopt},
        ParseCase{"plusMinus", QStringLiteral("+-5"), std::nullopt}, ParseCase{"doublePlus", QStringLiteral("++5"), std::nullopt},
        ParseCase{"empty", QString(), std::nullopt}, ParseCase{"none", std::nullopt, std::nullopt},
        ParseCase{"spacesLine", QStringLiteral("   \n1234"), std::nullopt},
        ParseCase{"innerSpace", QStringLiteral("12 34"), std::nullopt},
        ParseCase{"otherSpace", QString(QChar(0xA0)) + QStringLiteral("1234"), std::nullopt},
        ParseCase{"fullWidth", QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), std::nullopt},
        ParseCase{"hex", QStringLiteral("0x10"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// --- settings ----------------------------------------------------------------------------------

class UpdateSettings : public ::testing::Test {
protected:
    // The store is shared between tests, so what one test writes stays until TearDown removes it.
    DefaultsStore &defaults() { return *ToolSettings::sharedDefaults(); }
    // Without this the next test would start with the last server and timeout; the timeout test,
    // for one, expects the default before it has set anything. The results are ignored because a
    // test need not have set either key.
    void TearDown() override
    {
        (void)defaults().remove(UpdateCheck::serverKey);
        (void)defaults().remove(UpdateCheck::timeoutKey);
        // Ends the bundle details UpdateAlertTest puts in place, so that its build numbers do not
        // reach other tests.
        BundleInfo::useForTesting(std::nullopt);
    }
};

TEST_F(UpdateSettings, ServerRootOnlyFromHttpsOrLoopbackHttpWithoutExtras)
{
    // A setting that is refused must give exactly this address, not a repaired form of the
    // setting.
    const QUrl fallback(BundleInfo::website());
    const struct {
        const char *setting;
        QUrl expected;
    } cases[] = {
        {"https://updates.example.net", QUrl(QStringLiteral("https://updates.example.net"))},
        {"https://updates.example.net:8443/", QUrl(QStringLiteral("https://updates.example.net:8443/"))},
        {"http://127.0.0.1:8080", QUrl(QStringLiteral("http://127.0.0.1:8080"))},
        {"http://localhost:1", QUrl(QStringLiteral("http://localhost:1"))},
        {"http://127.8.9.10", QUrl(QStringLiteral("http://127.8.9.10"))},
        {"http://[::1]:8080", QUrl(QStringLiteral("http://[::1]:8080"))},
        {"http://[::ffff:127.0.0.1]", QUrl(QStringLiteral("http://[::ffff:127.0.0.1]"))},
        {"http://128.0.0.1", fallback},
        {"http://[::2]", fallback},
        {"http://[::ffff:10.0.0.1]", fallback},
        {"http://localhost.example.com", fallback},
        {"http://example.com", fallback},
        {"file:///x", fallback},
        {"javascript:x", fallback},
        {"https://user:pw@host/", fallback},
        {"https://host/?q=1", fallback},
        {"https://host/#top", fallback},
        {"https://host/sub/", fallback},
        {"", fallback},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(QString::fromUtf8(c.setting))));
        EXPECT_EQ(UpdateCheck::serverRoot(), c.expected) << c.setting;
    }
    // A stored value of another type than string is treated like a refused address.
    ASSERT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(std::int64_t(5))));
    EXPECT_EQ(UpdateCheck::serverRoot(), fallback);
}

TEST_F(UpdateSettings, FixedPathsLieAtTheRoot)
{
    // The port is not the default one, so the addresses below also show that it is carried over
    // from the setting.
    ASSERT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(QStringLiteral("https://h.example:444"))));
    // The order counts, as a check asks for the first file and goes on to the second only when the
    // first gives no build. The names differ only in the case of the k.
    EXPECT_EQ(UpdateCheck::versionFileURLs(), (QList<QUrl>{QUrl(QStringLiteral("https://h.example:444/ver_kolvane.txt")),
                                                          QUrl(QStringLiteral("https://h.example:444/ver_Kolvane.txt"))}));
    EXPECT_EQ(UpdateCheck::websiteURL(), QUrl(QStringLiteral("https://h.example:444/kolvane.html")));
    EXPECT_EQ(UpdateCheck::downloadURL(), QUrl(QStringLiteral("https://h.example:444/Kolvane.zip")));
}

TEST_F(UpdateSettings, TimeoutFallsBackToTenSeconds)
{
    // Has to come before the loop, while no timeout is stored.
    EXPECT_EQ(UpdateCheck::timeoutMilliseconds(), 10000);
    // The setting is in seconds and the result in whole milliseconds: 0.3 gives 300 and 2 gives
    // 2000. Zero, negative, infinite and NaN values give the default, as does a number stored as a
    // string. Infinity and NaN have to be caught before the conversion, since neither has an int
    // value.
    const std::pair<PlistValue, int> cases[] = {
        {PlistValue(0.3), 300},       {PlistValue(std::int64_t(2)), 2000}, {PlistValue(0.0), 10000},
        {PlistValue(-1.0), 10000},    {PlistValue(QStringLiteral("3")), 10000},
        {PlistValue(std::numeric_limits<double>::infinity()), 10000},
        {PlistValue(std::numeric_limits<double>::quiet_NaN()), 10000},
    };
    for (const auto &[value, expected] : cases) {
        ASSERT_TRUE(defaults().setValue(UpdateCheck::timeoutKey, value));
        EXPECT_EQ(UpdateCheck::timeoutMilliseconds(), expected);
    }
}

// --- the result alert --------------------------------------------------------------------------

struct AlertCase {
    // The build the running app claims to have, as raw text; it may be absent or unreadable.
    std::optional<QString> bundleBuild;
    Build available;
    const char *message;
    // The current build as the alert shows it, which is "0" when bundleBuild cannot be read.
    QString current;
    bool green;
};

// Takes its parameter through WithParamInterface because UpdateSettings is already a gtest
// fixture; TestWithParam would bring in a second Test base.
class UpdateAlertTest : public UpdateSettings, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(UpdateAlertTest, ComparesWithTheCurrentBuild)
{
    const AlertCase &c = GetParam();
    // Must be in place before the alert is made, since the current build comes from it.
    BundleInfo::useForTesting(BundleInfo{QStringLiteral("2.0"), c.bundleBuild, std::nullopt});
    const Alert alert = UpdateCheck::makeUpdateAlert(c.available);
    EXPECT_EQ(alert.message, QString::fromUtf8(c.message));
    EXPECT_EQ(alert.informativeText, Credits::versionString());
    EXPECT_EQ(alert.icon, Alert::Icon::application);
    // The download button names the available build and is there even when that build is not
    // newer: the case 1234 against 1234 still offers "Download 1234".
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Exit Updates"), QStringLiteral("Website"),
                                          QStringLiteral("Download ") + QString::number(c.available)}));
    ASSERT_TRUE(alert.accessory);
    // The alert holds a function that makes the widget, not the widget itself, so the caller owns
    // what it returns and has to delete it.
    std::unique_ptr<QWidget> accessory(alert.accessory());
    EXPECT_EQ(accessory->size(), QSize(320, 120));
    QStringList rows;
    for (QLabel *label : accessory->findChildren<QLabel *>())
        rows << label->text();
    // Compares order as well as text: each heading is followed by its value, and the message comes
    // last.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("CURRENT BUILD"), c.current, QStringLiteral("AVAILABLE BUILD"),
                                 QString::number(c.available), QString::fromUtf8(c.message)}));
    auto *message = accessory->findChild<QLabel *>(QStringLiteral("message"));
    const QColor colour = message->palette().color(QPalette::WindowText);
    const QColor secondary = secondaryLabel(accessory->palette());
    // The green is checked loosely, by more than 60 steps over red, so its shade may change. The
    // other message must have exactly the secondary label colour of the palette.
    if (c.green)
        EXPECT_GT(colour.green(), colour.red() + 60) << colour.name().toStdString();
    else
        EXPECT_EQ(colour, secondary);
    // A font sized in points would report -1 here, so this also holds the sizes to pixels.
    EXPECT_EQ(message->font().pixelSize(), 14);
    EXPECT_EQ(accessory->findChild<QLabel *>(QStringLiteral("current"))->font().pixelSize(), 22);
}

// Only a higher number is new: 1235 against 1234 is, 1234 against 1234 is not. A build that is
// absent or unreadable counts as 0, so 5 is new and -5 is not. The bundle build is read more
// strictly than the server's text: " 7" counts as 0, since read as 7 it would make 5 the older
// build.
INSTANTIATE_TEST_SUITE_P(
    UpdateCheck, UpdateAlertTest,
    ::testing::Values(AlertCase{QStringLiteral("1234"), 1234, "No updates yet", QStringLiteral("1234"), false},
                      AlertCase{QStringLiteral("1234"), 1235, "New version available", QStringLiteral("1234"), true},
                      AlertCase{std::nullopt, 5, "New version available", QStringLiteral("0"), true},
                      AlertCase{QStringLiteral("12a"), 5, "New version available", QStringLiteral("0"), true},
                      AlertCase{QStringLiteral(" 7"), 5, "New version available", QStringLiteral("0"), true},
                      AlertCase{std::nullopt, -5, "No updates yet", QStringLiteral("0"), false}));

// --- against a real web server -----------------------------------------------------------------

QJsonObject answer(const char *body, int status = 200)
{
    // The body passes through UTF-8 decoding into a JSON string, so bytes that are not valid UTF-8
    // cannot be sent this way; hex() is for those.
    return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), QString::fromUtf8(body)}};
}

// Keeps the order of the server's request list, so a comparison checks both which files were asked
// for and in what order.
QStringList paths(const UpdateServer &server)
{
    QStringList list;
    for (const QJsonObject &request : server.requests)
        list << request.value(QLatin1String("path")).toString();
    return list;
}

// The two version files in the order a check asks for them, named after the case of the k.
const QString lower = QStringLiteral("/ver_kolvane.txt");
const QString upper = QStringLiteral("/ver_Kolvane.txt");

class UpdateCheckServerTest : public UpdateSettings {
protected:
    // Runs a check against the server and waits for its alert, answered with `button`.
    const Alert &check(UpdateServer &server, const QString &button = QStringLiteral("Exit Updates"))
    {
        EXPECT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(server.root())));
        // The prompter keeps the alerts of earlier checks. A test that checks twice has one alert
        // already, so the second wait must end at two and not at once.
        const qsizetype before = prompter.alerts().size();
        prompter.choose(button);
        UpdateCheck::checkForUpdates();
        // checkForUpdates returns before the answer is in, so the event loop has to run here. The
        // limit of 15 seconds is longer than the default timeout of 10.
        EXPECT_TRUE(waitUntil([&] { return prompter.alerts().size() > before; }, 15000));
        // Refers to an entry in the prompter's list, so use it before another check adds an alert.
        return prompter.alerts().last();
    }
    static QString available(const Alert &alert)
    {
        // An alert for a failed check may have no accessory; the empty text then fails the
        // comparison in the test instead of crashing it.
        if (!alert.accessory)
            return {};
        std::unique_ptr<QWidget> accessory(alert.accessory());
        return accessory->findChild<QLabel *>(QStringLiteral("available"))->text();
    }
    ScriptedPrompter prompter;
};

TEST_F(UpdateCheckServerTest, SecondFileAfterAMissingFirst)
{
    // The first file has no route, so the build can only come from the second.
    UpdateServer server({{upper, answer("1234\n")}});
    const Alert &alert = check(server);
    EXPECT_EQ(available(alert), QStringLiteral("1234"));
    EXPECT_EQ(paths(server), (QStringList{lower, upper}));
}

struct BodyCase {
    const char *name;
    QJsonObject route;
    // No value means the check must end in the failure alert.
    std::optional<QString> build;
};

class UpdateBodyTest : public UpdateCheckServerTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(UpdateBodyTest, BuildOnlyFromAGoodAnswer)
{
    const BodyCase &c = GetParam();
    // Both files give the same answer. A good one must therefore be taken from the first file with
    // no second request, and a bad one cannot be rescued by the second file.
    UpdateServer server({{lower, c.route}, {upper, c.route}});
    const Alert &alert = check(server);
    if (c.build) {
        EXPECT_EQ(available(alert), *c.build);
        EXPECT_EQ(paths(server), QStringList{lower});
    } else {
        EXPECT_EQ(alert.message, QStringLiteral("Update Check Failed"));
        EXPECT_EQ(alert.informativeText,
                  Credits::versionString() +
                      QStringLiteral("\n\nUnknown error contacting update server. Visit the Kolvane website to check manually"));
        // There is no download button, as no build is known to name on it.
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Exit Updates"), QStringLiteral("Website")}));
        // A bad answer does not end the check at once: the second file is still asked for before
        // the alert appears.
        EXPECT_EQ(paths(server), (QStringList{lower, upper}));
    }
}

// Gives the body as hexadecimal digits, for byte sequences that a JSON string cannot carry.
QJsonObject hex(const char *bytes)
{
    return QJsonObject{{QStringLiteral("body_hex"), QString::fromLatin1(bytes)}};
}

// The text rules of parseBuild hold for a served body too, and the transfer adds its own. A byte
// order mark before the number is skipped, but invalid or cut-off UTF-8 spoils the whole body,
// even with digits before the fault. A readable 1234 is refused when the status is 500 or 204, or
// when the declared length is 100000.
INSTANTIATE_TEST_SUITE_P(
    UpdateCheck, UpdateBodyTest,
    ::testing::Values(
        BodyCase{"trimmed", answer("  1234 \n1300"), QStringLiteral("1234")},
        BodyCase{"emptyFirstLine", answer("\n1234"), QStringLiteral("1234")},
        BodyCase{"crlf", answer("1234\r\n"), QStringLiteral("1234")},
        BodyCase{"byteOrderMark", hex("efbbbf31323334"), QStringLiteral("1234")},
        BodyCase{"letter", answer("12a4"), std::nullopt}, BodyCase{"plusAlone", answer("+"), std::nullopt},
        BodyCase{"empty", answer(""), std::nullopt}, BodyCase{"spacesLine", answer("   \n1234"), std::nullopt},
        BodyCase{"fullWidth", answer("\xEF\xBC\x91\xEF\xBC\x92"), std::nullopt},
        BodyCase{"invalidUtf8", hex("3132ff3334"), std::nullopt},
        BodyCase{"truncatedUtf8", hex("313233c3"), std::nullopt},
        BodyCase{"serverError", answer("1234", 500), std::nullopt},
        BodyCase{"noContent", answer("1234", 204), std::nullopt},
        BodyCase{"declaredTooLong",
                 QJsonObject{{QStringLiteral("body"), QStringLiteral("1234")},
                             {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Length"), QStringLiteral("100000")}}}},
                 std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateCheckServerTest, IdleTimeoutMovesOnToTheSecondFile)
{
    // 0.3 seconds becomes a limit of 300 ms, which keeps the test short; the default would hold it
    // up for ten seconds.
    ASSERT_TRUE(defaults().setValue(UpdateCheck::timeoutKey, PlistValue(0.3)));
    UpdateServer server({{lower, QJsonObject{{QStringLiteral("hang"), true}}}, {upper, answer("1234")}});
    const Alert &alert = check(server);
    EXPECT_EQ(available(alert), QStringLiteral("1234"));
    // Stops the test unless both times are there, since they are indexed below.
    ASSERT_EQ(server.requestTimes.size(), 2);
    // The second request waits for the first one's idle limit. The server stamps arrivals, and a
    // coarse timer may fire a little early, so the bound leaves room below the 300 ms limit.
    EXPECT_GE(server.requestTimes[1] - server.requestTimes[0], 200);
}

TEST_F(UpdateCheckServerTest, RedirectsFollowedUpToFive)
{
    {
        // A single redirect leads to the build. The block ends this server before the next one
        // starts.
        UpdateServer server({{lower, QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/moved.txt")}}},
                             {QStringLiteral("/moved.txt"), answer("1234")}});
        EXPECT_EQ(available(check(server)), QStringLiteral("1234"));
    }
    // The first file leads to /r1 and the loop leads /r1 to /r2 and so on up to /r5 to /r6, which
    // makes six redirects, one more than is followed.
    QJsonObject chain{{lower, QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/r1")}}}};
    for (int i = 1; i <= 5; ++i)
        chain.insert(QStringLiteral("/r%1").arg(i), QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/r%1").arg(i + 1)}});
    chain.insert(QStringLiteral("/r6"), answer("1234"));
    UpdateServer server(chain);
    EXPECT_EQ(check(server).message, QStringLiteral("Update Check Failed"));
    // The good answer waits at /r6, so a failure alert alone would not show where the check
    // stopped; the request list shows that the sixth redirect was not followed.
    EXPECT_FALSE(paths(server).contains(QStringLiteral("/r6")));
}

TEST_F(UpdateCheckServerTest, EndlessStreamIsCutAtTheCap)
{
    // The server offers 200,000,000 bytes, and the second file has no route, so the check can only
    // fail.
    UpdateServer server({{lower, QJsonObject{{QStringLiteral("stream"), 200000000}}}});
    EXPECT_EQ(check(server).message, QStringLiteral("Update Check Failed"));
    // The alert can appear before the server has noted how much it sent, so the count is waited
    // for separately.
    ASSERT_TRUE(waitUntil([&] { return server.streamSent.has_value(); }, 20000));
    // The bound is far above the size of a version file because the server may have handed over
    // data that was still in transit when the transfer was cut. It only has to show that the
    // stream did not run to its end.
    EXPECT_LT(*server.streamSent, 50'000'000);
    // The loop runs on after the abort.
    bool ran = false;
    QTimer::singleShot(10, [&] { ran = true; });
    EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST_F(UpdateCheckServerTest, SendsNothingAboutTheUser)
{
    // With a German default locale, a language header taken from the user's settings would differ
    // from the fixed acceptLanguage.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The first answer fails and sets a cookie, so the second request would show a cookie header
    // if the check kept cookies.
    QJsonObject missing{{QStringLiteral("status"), 404},
                        {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Set-Cookie"), QStringLiteral("id=42; Path=/")}}}};
    UpdateServer server({{lower, missing}, {upper, answer("1234")}});
    check(server);
    // The default locale belongs to the whole process and would otherwise stay German for later
    // tests.
    QLocale::setDefault(QLocale::c());
    // Both requests are needed: only the second could carry the cookie back.
    ASSERT_EQ(paths(server), (QStringList{lower, upper}));
    const QStringList allowed{QStringLiteral("host"), QStringLiteral("connection"), QStringLiteral("accept-encoding"),
                              QStringLiteral("user-agent"), QStringLiteral("accept-language")};
    for (const QJsonObject &request : server.requests) {
        EXPECT_EQ(request.value(QLatin1String("method")).toString(), QStringLiteral("GET"));
        for (const QJsonValue &header : request.value(QLatin1String("headers")).toArray()) {
            // Each header is a pair of name and value. Names are compared in lower case, since
            // HTTP ignores their case.
            const QString name = header.toArray().at(0).toString().toLower();
            const QString value = header.toArray().at(1).toString();
            EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
            if (name == QLatin1String("user-agent")) {
                EXPECT_EQ(value.toUtf8(), UpdateCheck::userAgent);
            }
            if (name == QLatin1String("accept-language")) {
                EXPECT_EQ(value.toUtf8(), UpdateCheck::acceptLanguage);
            }
        }
    }
}

TEST_F(UpdateCheckServerTest, LinksComeFromTheServerAndTheBuildOnly)
{
    // Two recorders, one for each scheme: the server's own links are http, so a link taken from
    // the body below would show up in the https one.
    OpenedURLs opened(QStringLiteral("http"));
    OpenedURLs openedSecure(QStringLiteral("https"));
    // Only the number on the first line may be used; the address on the second must reach neither
    // button.
    UpdateServer server({{lower, answer("1234\nhttps://elsewhere.example/evil.zip")}});
    check(server, QStringLiteral("Website"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl(server.root() + QStringLiteral("/kolvane.html")));

    // The download link carries the time in whole seconds, so the clock is read on both sides of
    // the check to bound it.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    check(server, QStringLiteral("Download 1234"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(opened.urls.size(), 2);
    const QUrl download = opened.urls[1];
    // The query changes with the time, so the address is compared without it and the query is
    // taken apart below.
    EXPECT_EQ(download.adjusted(QUrl::RemoveQuery), QUrl(server.root() + QStringLiteral("/Kolvane.zip")));
    const QStringList items = download.query().split(QLatin1Char('&'));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], QStringLiteral("build=1234"));
    ASSERT_TRUE(items[1].startsWith(QLatin1String("nocache=")));
    // Skips the eight characters of "nocache=". Text that is not a number gives 0, which then
    // fails the lower bound.
    const qint64 t = items[1].mid(8).toLongLong();
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    EXPECT_TRUE(openedSecure.urls.isEmpty());
}

// One check runs at a time: a second while the first waits for its answer starts nothing.
TEST_F(UpdateCheckServerTest, TwoChecksAtOnceAskOnceAndGiveOneAlert)
{
    // The delay of 0.3 seconds keeps the first check waiting while the second call is made. The
    // test does not use check(), as it has to look at the state between start and alert.
    UpdateServer server({{lower, QJsonObject{{QStringLiteral("body"), QStringLiteral("77")}, {QStringLiteral("delay"), 0.3}}}});
    ASSERT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(server.root())));
    prompter.choose(QStringLiteral("Exit Updates"));
    EXPECT_FALSE(UpdateCheck::isChecking());
    UpdateCheck::checkForUpdates();
    EXPECT_TRUE(UpdateCheck::isChecking());
    UpdateCheck::checkForUpdates();
    EXPECT_TRUE(waitUntil([&] { return prompter.alerts().size() == 1; }, 15000));
    // Waits longer than the server's delay, so an alert from the second call would have had time
    // to appear.
    waitFor(500);
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(available(prompter.alerts().first()), QStringLiteral("77"));
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_FALSE(UpdateCheck::isChecking());
}

// Without a browser to open the website, an alert says so and shows the address.
TEST_F(UpdateCheckServerTest, WithoutABrowserTheLinkThatCannotOpenIsShownInAnAlert)
{
    // Any readable build will do, since the test is about the Website button. No OpenedURLs is set
    // up, so the link goes to the platform.
    UpdateServer server({{lower, answer("99999999")}});
    ASSERT_TRUE(defaults().setValue(UpdateCheck::serverKey, PlistValue(server.root())));
    // The offscreen platform opens no links: there is no browser.
    prompter.choose(QStringLiteral("Website")).choose(QStringLiteral("OK"));
    UpdateCheck::checkForUpdates();
    // The first alert is the result, answered with Website; the second reports the link that
    // failed, answered with OK.
    ASSERT_TRUE(waitUntil([&] { return prompter.alerts().size() == 2; }, 15000));
    EXPECT_EQ(prompter.alerts().last().message, QStringLiteral("The link could not be opened."));
    // The address is worked out from the server setting, which is still in place, and only has to
    // appear somewhere in the text.
    EXPECT_TRUE(prompter.alerts().last().informativeText.contains(UpdateCheck::websiteURL().toDisplayString()))
        << prompter.alerts().last().informativeText.toStdString();
}

} // namespace
