// The update check's requests through the network module as the program makes them: Qt Network
// is mapped only once a check runs, and a missing module is a check that fails.
#include "ModuleMaps.h"
#include "UpdateServer.h"
#include "app/UpdateCheck.h"
#include "app/UpdateFetcher.h"
#include "platform/ProgramModule.h"
#include "platform/SystemLog.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

// Path, status and body of the one answer the tests expect. The body's line break has to come back
// untouched, since the fetch hands over the text as it was sent.
const QJsonObject answered{{QStringLiteral("/ver_kolvane.txt"),
                            QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral("1234\n")}}}};

// Mappings belong to the whole process, so this needs one in which nothing has loaded Qt Network
// yet.
TEST(NetworkModule, TheFirstRequestLoadsTheModuleAndReadsTheServersAnswer)
{
    UpdateServer server(answered);
    ASSERT_FALSE(ModuleMaps::mapped(QStringLiteral("libQt6Network.so"))) << "nothing before the module links Qt Network";
    // The outer optional tells whether the callback has run, the inner one whether it brought any
    // text. A failed request is therefore a set outer value holding an empty inner one.
    std::optional<std::optional<QString>> text;
    UpdateCheck::fetchVersionText(QUrl(server.root() + QStringLiteral("/ver_kolvane.txt")),
                                  [&text](std::optional<QString> got) { text = std::move(got); });
    // Checked before any waiting: the module is loaded within the call itself, and only the answer
    // comes later.
    EXPECT_TRUE(ModuleMaps::mapped(QStringLiteral("kolvane-network.so")));
    EXPECT_TRUE(ModuleMaps::mapped(QStringLiteral("libQt6Network.so")));
    ASSERT_TRUE(waitUntil([&] { return text.has_value(); }, 15000));
    EXPECT_EQ(*text, std::optional(QStringLiteral("1234\n")));
}

TEST(NetworkModule, WithoutTheModuleARequestFailsAndTheLogSaysWhy)
{
    UpdateServer server(answered);
    const QString empty = TestImages::freshFolder(QStringLiteral("no-modules"));
    // Has to come before the fetch, which is what looks for the module.
    ProgramModule::setFolderForTests(empty);
    QStringList lines;
    SystemLog::Sink previous = SystemLog::setSink([&lines](const QString &line) { lines.append(line); });

    std::optional<std::optional<QString>> text;
    UpdateCheck::fetchVersionText(QUrl(server.root() + QStringLiteral("/ver_kolvane.txt")),
                                  [&text](std::optional<QString> got) { text = std::move(got); });
    EXPECT_FALSE(text) << "the answer comes as every answer does, from the event loop";
    ASSERT_TRUE(waitUntil([&] { return text.has_value(); }, 5000));
    EXPECT_EQ(*text, std::nullopt);
    // The server is up and has the answer ready, so the failure comes from the absent module and
    // not from a refused request.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_FALSE(ModuleMaps::mapped(QStringLiteral("libQt6Network.so")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(empty + QStringLiteral("/kolvane-network.so"))) << lines.front().toStdString();

    SystemLog::setSink(std::move(previous));
    ProgramModule::setFolderForTests({});
}

} // namespace
