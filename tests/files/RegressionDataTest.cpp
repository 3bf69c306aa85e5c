#include "support/TestData.h"
#include "support/TestImages.h"

#include "files/KVPFile.h"
#include "platform/MemoryBudget.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The budget this machine would give is replaced by one gigabyte, so the outcome does not
// depend on the memory of the machine the test runs on.
struct OneGigabyteBudget {
    OneGigabyteBudget() { MemoryBudget::setCap(qint64(1) << 30); }
    ~OneGigabyteBudget() { MemoryBudget::setCap(0); }
};

} // namespace

// Every package under tests/data/kvp gives the error it is known to give, or reads with the
// values it must read as and writes again.
TEST(RegressionData, PackagesGiveTheirExpectedErrorOrPicture)
{
    const OneGigabyteBudget budget;
    struct Expected {
        std::optional<ErrorCode> error;
        std::function<void(const KVPFile::Contents &)> check;
    };
    const std::map<QString, Expected> table = {
        // A few hundred bytes declaring a 30000 × 30000 canvas of two 1 × 1 layers: gigabytes.
        {QStringLiteral("kvp-huge-canvas-tiny-layers.kvp"), {ErrorCode::fileReadCorrupt, {}}},
        // NaN delay and opacity, NUL in a layer's name and in a text: opened, then never saved.
        {QStringLiteral("kvp-nan-delay-opacity-nul-name.kvp"),
         {std::nullopt, [](const KVPFile::Contents &read) {
              ASSERT_EQ(read.snapshot.frames.size(), 2);
              EXPECT_DOUBLE_EQ(read.snapshot.frames[0].delay, 0.1);
              const LayerSnapshot &layer = read.snapshot.frames[0].layers.first();
              EXPECT_DOUBLE_EQ(layer.opacity, 1);
              EXPECT_EQ(layer.name, QStringLiteral("Bäse"));
              ASSERT_EQ(layer.objects.size(), 1);
              EXPECT_EQ(layer.objects[0].text, QStringLiteral("Nöte"));
          }}},
    };
    for (const QString &name : TestData::names(QStringLiteral("kvp"))) {
        SCOPED_TRACE(name.toStdString());
        const auto row = table.find(name);
        ASSERT_NE(row, table.end()) << "a regression input without an expected outcome";
        const auto read = KVPFile::read(TestData::read(QStringLiteral("kvp"), name));
        if (row->second.error) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().code, *row->second.error);
            continue;
        }
        ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
        row->second.check(*read);
        const auto saved = KVPFile::write(read->snapshot, read->metadata);
        ASSERT_TRUE(saved.has_value()) << saved.error().message.toStdString();
        EXPECT_TRUE(KVPFile::read(*saved).has_value());
    }
}
