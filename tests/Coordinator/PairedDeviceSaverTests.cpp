/*
 * Checks that paired device lists saved in the background and at once reach the store's file in
 * the order they were asked for, and that failures come back the right way. Each test gets its own
 * folder and tells lists apart by the last seen time of their single device, read back through a
 * new store.
 */
#include "Coordinator/PairedDeviceSaver.h"
#include "Model/StoreFiles.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace {

// Devices made here differ only in their times, one second for each step, so the time found in the
// file tells which list was written last.
PairedDevice seenAt(qint64 seconds)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000 + seconds, QTimeZone::utc());
    return pairedDevice(QStringLiteral("Stage Phone"), at, at);
}

class PairedDeviceSaverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    PairedDeviceStore store() const { return PairedDeviceStore(m_dir.path()); }
    // A saver whose background failures land in `failures`, on this thread.
    std::unique_ptr<PairedDeviceSaver> saver(PairedDeviceStore store)
    {
        return std::make_unique<PairedDeviceSaver>(
            std::move(store), &m_context, [this](const QString& description) { failures << description; });
    }
    std::optional<QDateTime> storedLastSeen() const
    {
        // Looks at the first device only, which is enough because these tests save lists of one.
        const std::vector<PairedDevice> devices = store().load().value;
        return devices.empty() ? std::nullopt : std::optional(devices.front().lastSeenAt);
    }

    QStringList failures;

private:
    QTemporaryDir m_dir;
    QObject m_context;
};

TEST_F(PairedDeviceSaverTest, TheListSavedLastEndsInTheFileWhicheverWayEachSaveWent)
{
    // A background write that overtakes a later save would show only now and then, hence the many
    // rounds.
    for (int round = 0; round < 50; ++round) {
        const auto saver = this->saver(store());
        saver->saveInBackground({seenAt(round)});
        saver->save({seenAt(round + 1)});
        saver->saveInBackground({seenAt(round + 2)});
        saver->save({seenAt(round + 3)});
        // Written at once, and not overwritten by the older list from the background.
        EXPECT_EQ(storedLastSeen(), seenAt(round + 3).lastSeenAt);
    }
    // The last round is 49, so its last list is seenAt(49 + 3). By now that round's saver is gone
    // too, and no late write may have changed the file.
    EXPECT_EQ(storedLastSeen(), seenAt(52).lastSeenAt);
    // Lets reports queued for this thread arrive before the list of failures is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PairedDeviceSaverTest, ABackgroundSaveIsFinishedBeforeTheSaverGoes)
{
    {
        const auto saver = this->saver(store());
        saver->saveInBackground({seenAt(1)});
        saver->saveInBackground({seenAt(2)});
    }
    EXPECT_EQ(storedLastSeen(), seenAt(2).lastSeenAt);
}

// A save at once raises; a background one tells the main thread, once, with the store's description.
TEST_F(PairedDeviceSaverTest, AFailedBackgroundSaveIsToldToTheMainThread)
{
    // A store with an empty path cannot be written, so both kinds of save fail.
    const auto saver = this->saver(PairedDeviceStore(QString()));
    EXPECT_NO_THROW(saver->saveInBackground({seenAt(1)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_THROW(saver->save({seenAt(2)}), StoreError);
    // Leaves time for a wrong second report: the save at once has raised its error and must not
    // report it here as well.
    QTest::qWait(50);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures.front().isEmpty());
}

} // namespace
