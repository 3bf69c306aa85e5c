#include "support/TestData.h"

#include "platform/PlistValue.h"

#include <gtest/gtest.h>

#include <map>

// Every property list under tests/data/plist fails with the error it is known to give, and
// never reaches the part of libplist that aborts or recurses without end.
TEST(PlistRegressionData, PropertyListsGiveTheirExpectedError)
{
    const std::map<QString, ErrorCode> table = {
        // 300 arrays inside each other: libplist parses recursively with no depth limit.
        {QStringLiteral("plist-deep-nesting.bplist"), ErrorCode::dataCorrupted},
        // A dictionary key holding NUL: libplist asserts.
        {QStringLiteral("plist-key-with-nul.bplist"), ErrorCode::dataCorrupted},
    };
    for (const QString &name : TestData::names(QStringLiteral("plist"))) {
        SCOPED_TRACE(name.toStdString());
        const auto row = table.find(name);
        ASSERT_NE(row, table.end()) << "a regression input without an expected outcome";
        const auto read = PlistValue::fromBinary(TestData::read(QStringLiteral("plist"), name));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, row->second) << read.error().message.toStdString();
    }
}
