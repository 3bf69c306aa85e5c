#include "app/Credits.h"
#include "platform/BundleInfo.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    QString expected;
};

class VersionStringTest : public ::testing::TestWithParam<VersionCase> {
protected:
    void TearDown() override { BundleInfo::useForTesting(std::nullopt); }
};

TEST_P(VersionStringTest, NamesVersionAndBuildOrTheirStandIns)
{
    const VersionCase &c = GetParam();
    BundleInfo::useForTesting(BundleInfo{c.shortVersion, c.build, std::nullopt});
    EXPECT_EQ(Credits::versionString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Credits, VersionStringTest,
    ::testing::Values(VersionCase{QStringLiteral("2.1"), QStringLiteral("57"), QStringLiteral("2.1 (build 57)")},
                      VersionCase{std::nullopt, QStringLiteral("57"), QStringLiteral("Kolvane Beta (build 57)")},
                      VersionCase{QStringLiteral("2.1"), std::nullopt, QStringLiteral("2.1 (build ?)")},
                      VersionCase{std::nullopt, std::nullopt, QStringLiteral("Kolvane Beta (build ?)")}));

TEST(BundleInfoTest, BuildStatesTheProjectVersionAndAnHttpsWebsite)
{
    const BundleInfo info = BundleInfo::current();
    ASSERT_TRUE(info.shortVersion.has_value());
    EXPECT_FALSE(info.shortVersion->isEmpty());
    EXPECT_EQ(info.build, QStringLiteral("1"));
    EXPECT_TRUE(BundleInfo::website().startsWith(QLatin1String("https://")));
}

} // namespace
