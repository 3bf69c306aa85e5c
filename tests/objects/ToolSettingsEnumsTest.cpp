/*
 * Pins down the enums for the start, open, new window and redact choices, and the equality of
 * StartWithPlan. expectCases compares an enum's case list with the raw names given for it, in both
 * directions. A change in the order, number or spelling of the cases makes these tests fail.
 */
#include "objects/NewWindowIn.h"
#include "objects/OpenIn.h"
#include "objects/RedactStyle.h"
#include "objects/StartWith.h"
#include "objects/StartWithPlan.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The names must come in declaration order, and the cases must count up from 0 without gaps. The
// size is asserted first, which returns early and keeps names[i] in range. The upper-case check
// needs a small letter in the name.
template <typename T>
void expectCases(const QStringList &names)
{
    const QList<T> &cases = allCases<T>();
    ASSERT_EQ(cases.size(), names.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(static_cast<qsizetype>(cases[i]), i);
        EXPECT_EQ(rawValue(cases[i]), names[i]);
        EXPECT_EQ(fromRawValue<T>(names[i]), cases[i]);
        // Raw values are matched exactly: another letter case is no value.
        EXPECT_FALSE(fromRawValue<T>(names[i].toUpper()));
    }
    EXPECT_FALSE(fromRawValue<T>(u""));
}

} // namespace

TEST(SettingsEnums, CasesInOrderWithTheirRawValues)
{
    expectCases<StartWith>({"photos", "blank", "lastPicture", "lastFolder", "ask"});
    expectCases<OpenIn>({"sameTab", "newTab", "newWindow"});
    expectCases<NewWindowIn>({"sameApp", "separateApp"});
    expectCases<RedactStyle>({"pixelate", "blur", "solid"});
    EXPECT_FALSE(fromRawValue<OpenIn>(u"NewTab"));
    EXPECT_FALSE(fromRawValue<StartWith>(u"folder"));
}

TEST(SettingsEnums, StartPlansCompareByCaseAndValue)
{
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/pictures/a.png"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/pictures/b.png"));
    // The same file URL built in two ways must give equal plans.
    EXPECT_EQ(StartWithPlan::file(a), StartWithPlan::file(QUrl(QStringLiteral("file:///pictures/a.png"))));
    EXPECT_NE(StartWithPlan::file(a), StartWithPlan::file(b));
    // The same URL as a file and as a folder are different plans.
    EXPECT_NE(StartWithPlan::file(a), StartWithPlan::folder(a));
    EXPECT_EQ(StartWithPlan::folder(a).url(), a);
    // A plan without a URL answers with an empty optional.
    EXPECT_FALSE(StartWithPlan::photos().url());

    const PhotoRef photo{QStringLiteral("asset-1"), QStringLiteral("all")};
    EXPECT_EQ(StartWithPlan::photo(photo), StartWithPlan::photo({QStringLiteral("asset-1"), QStringLiteral("all")}));
    // Both parts of the reference count: the same asset in another album is another plan.
    EXPECT_NE(StartWithPlan::photo(photo), StartWithPlan::photo({QStringLiteral("asset-1"), QStringLiteral("album-7")}));
    EXPECT_NE(StartWithPlan::photo(photo), StartWithPlan::photo({QStringLiteral("asset-2"), QStringLiteral("all")}));
    EXPECT_EQ(StartWithPlan::photo(photo).photoRef(), photo);
    EXPECT_FALSE(StartWithPlan::file(a).photoRef());

    EXPECT_EQ(StartWithPlan::blank(), StartWithPlan::blank());
    EXPECT_NE(StartWithPlan::blank(), StartWithPlan::ask());
    EXPECT_NE(StartWithPlan::photos(), StartWithPlan::ask());
    EXPECT_EQ(StartWithPlan::ask().kind(), StartWithPlan::Kind::ask);
}
