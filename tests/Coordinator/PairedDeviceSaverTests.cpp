#include "Coordinator/PairedDeviceSaver.h"
#include "Model/StoreFiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <optional>

namespace {

PairedDevice seenAt(qint64 seconds)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000 + seconds, QTimeZone::utc());
    return {QStringLiteral("ID"), QStringLiteral("Stage Phone"),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"), at, at};
}

class PairedDeviceSaverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    PairedDeviceStore store() const { return PairedDeviceStore(m_dir.path()); }
    std::optional<QDateTime> storedLastSeen() const
    {
        const std::vector<PairedDevice> devices = store().load();
        return devices.empty() ? std::nullopt : std::optional(devices.front().lastSeenAt);
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(PairedDeviceSaverTest, TheListSavedLastEndsInTheFileWhicheverWayEachSaveWent)
{
    for (int round = 0; round < 50; ++round) {
        PairedDeviceSaver saver(store());
        saver.saveInBackground({seenAt(round)});
        saver.save({seenAt(round + 1)});
        saver.saveInBackground({seenAt(round + 2)});
        saver.save({seenAt(round + 3)});
        // Written at once, and not overwritten by the older list from the background.
        EXPECT_EQ(storedLastSeen(), seenAt(round + 3).lastSeenAt);
    }
    EXPECT_EQ(storedLastSeen(), seenAt(52).lastSeenAt);
}

TEST_F(PairedDeviceSaverTest, ABackgroundSaveIsFinishedBeforeTheSaverGoes)
{
    {
        PairedDeviceSaver saver(store());
        saver.saveInBackground({seenAt(1)});
        saver.saveInBackground({seenAt(2)});
    }
    EXPECT_EQ(storedLastSeen(), seenAt(2).lastSeenAt);
}

TEST_F(PairedDeviceSaverTest, OnlyTheSaveAtOnceReportsAFailure)
{
    PairedDeviceSaver saver{PairedDeviceStore(QString())};
    EXPECT_NO_THROW(saver.saveInBackground({seenAt(1)}));
    EXPECT_THROW(saver.save({seenAt(2)}), StoreError);
}

} // namespace
