/*
 * Exercises desktop portal requests over a private D-Bus session bus, with a scripted fake in
 * place of the real portal. Each test loads a script step, starts a request and waits for its
 * callback, then compares the outcome with what the step or the fake's recorded calls lead it to
 * expect. The bus used for requests is a static setting, so the fixture redirects it before each
 * test and clears it afterwards.
 */
#include "platform/portal/PortalRequest.h"
#include "platform/sampler/PortalColorPicker.h"
#include "support/FakeScreenshotPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/Waiting.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <gtest/gtest.h>

namespace {

using Step = FakeScreenshotPortal::Step;
using Kind = PortalRequest::Outcome::Kind;

const QString screenshot = QStringLiteral("org.freedesktop.portal.Screenshot");

class PortalRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        portal = bus.startScreenshotPortal();
        ASSERT_NE(portal, nullptr);
        PortalRequest::useBus(bus.connection());
    }
    // The override would outlive the fixture object, so it is cleared while bus still exists.
    void TearDown() override { PortalRequest::useBus(std::nullopt); }

    // Starts a Screenshot request and waits for its outcome.
    std::optional<PortalRequest::Outcome> run(const std::function<void()> &meanwhile = {})
    {
        std::optional<PortalRequest::Outcome> outcome;
        PortalRequest::start(screenshot, QStringLiteral("Screenshot"), {{QStringLiteral("interactive"), true}},
                             [&](PortalRequest::Outcome o) { outcome = std::move(o); });
        if (meanwhile)
            meanwhile();
        // EXPECT, because ASSERT needs a function returning void. On a timeout the caller gets an
        // empty optional and must check it before use.
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 5000));
        return outcome;
    }

    PrivateSessionBus bus;
    FakeScreenshotPortal *portal = nullptr;
};

TEST_F(PortalRequestTest, OutcomesByScript)
{
    const QVariantMap done{{QStringLiteral("uri"), QStringLiteral("file:///tmp/x.png")}};
    // Codes 1 and 2, cancelled and failed, still arrive as a response; only an error reply to the
    // call itself gives Kind::error, and for that row code is not compared.
    const struct {
        const char *name;
        Step step;
        Kind kind;
        uint code;
    } cases[] = {
        {"done", Step{Step::Kind::response, 0, done}, Kind::response, 0},
        {"cancelled", Step{Step::Kind::response, 1, {}}, Kind::response, 1},
        {"failed", Step{Step::Kind::response, 2, {}}, Kind::response, 2},
        {"other handle", Step{Step::Kind::response, 0, done, 20, true}, Kind::response, 0},
        {"error reply", Step{Step::Kind::error}, Kind::error, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        portal->script = {c.step};
        const auto outcome = run();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind);
        if (c.kind == Kind::response) {
            EXPECT_EQ(outcome->code, c.code);
            EXPECT_EQ(outcome->results, c.step.results);
        } else {
            EXPECT_FALSE(outcome->errorMessage.isEmpty());
        }
        ASSERT_FALSE(portal->calls.isEmpty());
        // The portal builds the request's object path from this token, which lets a caller know
        // the path before the reply comes.
        EXPECT_TRUE(portal->calls.last().options.value(QStringLiteral("handle_token")).toString().startsWith(QLatin1String("kolvane")));
        EXPECT_EQ(portal->calls.last().options.value(QStringLiteral("interactive")), QVariant(true));
    }
}

TEST_F(PortalRequestTest, AResponseFromAnotherPeerIsIgnored)
{
    portal->script = {Step{Step::Kind::response, 0, {{QStringLiteral("uri"), QStringLiteral("file:///real.png")}}, 400}};
    QDBusConnection other = bus.otherPeer();
    ASSERT_TRUE(other.isConnected());
    // The handle can be read only once the portal has recorded the call, so the forged signal is
    // sent from here, after the start and before the wait for the outcome.
    const auto outcome = run([&] {
        ASSERT_TRUE(waitUntil([&] { return !portal->calls.isEmpty(); }));
        // Path, interface and member match the real signal; the sender differs, so the matching
        // names alone must not be enough to accept it.
        QDBusMessage forged = QDBusMessage::createSignal(portal->calls.last().handle,
                                                         QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        forged << uint(0) << QVariantMap{{QStringLiteral("uri"), QStringLiteral("file:///forged.png")}};
        other.send(forged);
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///real.png"));
}

TEST_F(PortalRequestTest, ThePortalLeavingUnansweredEndsTheRequest)
{
    // No response will come, so the outcome has to come from noticing that the portal left.
    portal->script = {Step{Step::Kind::leave}};
    const auto outcome = run();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::gone);
}

TEST_F(PortalRequestTest, PickColorStillWorks)
{
    QDBusArgument rgb;
    rgb.beginStructure();
    rgb << 1.0 << 0.5 << 0.0;
    rgb.endStructure();
    portal->script = {Step{Step::Kind::response, 0, {{QStringLiteral("color"), QVariant::fromValue(rgb)}}}};
    // The outer optional tells whether the callback ran, the inner one whether it brought a
    // colour.
    std::optional<std::pair<std::optional<QColor>, bool>> picked;
    PortalColorPicker::pick([&](std::optional<QColor> color, bool answered) { picked = {color, answered}; });
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }, 5000));
    EXPECT_TRUE(picked->second);
    ASSERT_TRUE(picked->first);
    // Red 1.0 maps to 255 and blue 0.0 to 0; green 0.5 falls on 127.5, between two values, and is
    // not compared.
    EXPECT_EQ(picked->first->red(), 255);
    EXPECT_EQ(picked->first->blue(), 0);
    EXPECT_EQ(portal->calls.last().method, QStringLiteral("PickColor"));
}

} // namespace
