/*
 * Checks how the pair of output switches is loaded, derived and saved, and how the settings behind
 * it behave on real files. A load takes the stored JSON bytes when they decode; otherwise it works
 * the pair out from the legacy mode, and the derived pair is written back. The first tests run on
 * in-memory settings, where writes can be listed or made to fail. The fixture tests then use a
 * temporary folder, to see what really reaches the disk and comes back from it.
 */
#include "Coordinator/OutputSwitchStorage.h"
#include "Coordinator/RurireSettings.h"
#include "Model/Json.h"
#include "support/InMemorySettings.h"
#include "support/Printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

// gtest finds a printer by argument-dependent lookup, so this has to stand beside the type and
// outside the unnamed namespace below. A failed comparison then shows each switch as 1 or 0
// instead of raw bytes.
static void PrintTo(const RurireOutputSettings& switches, std::ostream* out)
{
    *out << "{proTools " << switches.proToolsEnabled << ", midi " << switches.midiEnabled << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads and decodes the stored bytes without going through OutputSwitchStorage, so a test sees
// what was written and not what a load would derive. Nothing stored and bytes that do not decode
// both give nullopt.
std::optional<RurireOutputSettings> storedSwitches(const RurireSettings& settings)
{
    const std::optional<QByteArray> data = settings.data(OutputSwitchStorage::switchesKey());
    return data ? rurire::json::decodeBytes<RurireOutputSettings>(*data) : std::nullopt;
}

TEST(OutputSwitchStorage, DerivesMissingOrUnreadableSwitchesFromTheLegacyMode)
{
    struct Case
    {
        // Shown by SCOPED_TRACE when a check in this row fails.
        const char* name;
        QVariant stored; // under "rurireOutputSettings"; invalid for nothing
        // The legacy mode to store beforehand; nullopt leaves its key unset.
        std::optional<QString> mode;
        RurireOutputSettings expected;
        // What hasStoredSwitches() says before the load. It is about bytes being there, not about
        // their being readable: "{" counts, while a QString does not.
        bool storedData;
    };
    // A default-constructed QVariant is invalid, which the loop takes as "leave the key unset".
    const QVariant nothing;
    // Only the exact texts "proTools" and "midi" turn a switch off; another mode, or none, gives
    // both on. In the row with a number for a boolean, reading 1 as true would give both on, so
    // the expected proToolsEnabled = false shows that the whole stored pair was dropped for the
    // mode "midi".
    const Case cases[] = {
        {.name = "nothing at all",
            .stored = nothing,
            .mode = std::nullopt,
            .expected = {.proToolsEnabled = true, .midiEnabled = true},
            .storedData = false},
        {.name = "proTools",
            .stored = nothing,
            .mode = "proTools",
            .expected = {.proToolsEnabled = true, .midiEnabled = false},
            .storedData = false},
        {.name = "midi",
            .stored = nothing,
            .mode = "midi",
            .expected = {.proToolsEnabled = false, .midiEnabled = true},
            .storedData = false},
        {.name = "MIDI is another text",
            .stored = nothing,
            .mode = "MIDI",
            .expected = {.proToolsEnabled = true, .midiEnabled = true},
            .storedData = false},
        {.name = "garbage",
            .stored = nothing,
            .mode = "garbage",
            .expected = {.proToolsEnabled = true, .midiEnabled = true},
            .storedData = false},
        {.name = "not JSON, midi",
            .stored = QByteArray("{"),
            .mode = "midi",
            .expected = {.proToolsEnabled = false, .midiEnabled = true},
            .storedData = true},
        {.name = "a number for a boolean, midi",
            .stored = QByteArray(R"({"proToolsEnabled":1,"midiEnabled":true})"),
            .mode = "midi",
            .expected = {.proToolsEnabled = false, .midiEnabled = true},
            .storedData = true},
        {.name = "text is not data",
            .stored = QString(R"({"proToolsEnabled":false,"midiEnabled":true})"),
            .mode = std::nullopt,
            .expected = {.proToolsEnabled = true, .midiEnabled = true},
            .storedData = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs settings of its own, because a load writes to them.
        InMemorySettings settings;
        if (c.stored.isValid())
            settings.setValue(OutputSwitchStorage::switchesKey(), c.stored);
        if (c.mode)
            settings.setValue(OutputSwitchStorage::legacyModeKey(), *c.mode);
        OutputSwitchStorage storage(settings);
        // Has to be asked before load(), which stores the derived pair under the same key.
        EXPECT_EQ(storage.hasStoredSwitches(), c.storedData);

        EXPECT_EQ(storage.load(storage.legacyMode()), c.expected);

        // The derived pair is now stored as decodable bytes, in place of whatever unreadable value
        // was there.
        EXPECT_EQ(storedSwitches(settings), c.expected);
        // The migrated mark is set only when there was a legacy mode, even an unknown one such as
        // "garbage". With no mode the key stays unset and reads as an invalid QVariant.
        EXPECT_EQ(settings.value(OutputSwitchStorage::migratedKey()), c.mode ? QVariant(true) : QVariant());
        // The legacy mode itself is left as it was, neither removed nor rewritten.
        EXPECT_EQ(
            settings.value(OutputSwitchStorage::legacyModeKey()), c.mode ? QVariant(*c.mode) : QVariant());
    }
}

TEST(OutputSwitchStorage, ReadableSwitchesWinOverTheLegacyModeAndNothingIsWritten)
{
    InMemorySettings settings;
    // Both switches off is a pair that no legacy mode gives: "proTools" would derive true and
    // false, and no mode both true. So the result can only come from these bytes. The unknown key
    // "extra" must not make them unreadable.
    settings.setValue(OutputSwitchStorage::switchesKey(),
        QByteArray(R"({"midiEnabled":false,"proToolsEnabled":false,"extra":1})"));
    settings.setValue(OutputSwitchStorage::legacyModeKey(), QStringLiteral("proTools"));
    // Counted after the test's own writes and before the storage is made, so a write by either the
    // constructor or load() would show.
    const qsizetype writesBefore = settings.writtenKeys().size();
    OutputSwitchStorage storage(settings);

    EXPECT_EQ(storage.load(storage.legacyMode()),
        (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = false}));
    EXPECT_EQ(settings.writtenKeys().size(), writesBefore);
}

TEST(OutputSwitchStorage, SavesCompactJsonAndRaisesWhenTheWriteFails)
{
    InMemorySettings settings;
    OutputSwitchStorage storage(settings);

    storage.save({.proToolsEnabled = false, .midiEnabled = true});
    // Compares the exact bytes: no spaces, and midiEnabled before proToolsEnabled although the
    // struct is filled the other way round.
    EXPECT_EQ(settings.value(OutputSwitchStorage::switchesKey()),
        QVariant(QByteArray(R"({"midiEnabled":true,"proToolsEnabled":false})")));

    settings.writeFailure = QStringLiteral("disk full");
    EXPECT_THROW(storage.save({.proToolsEnabled = true, .midiEnabled = true}), SettingsWriteError);
    // Loading cannot fail: the derived pair is used for the run all the same.
    InMemorySettings failing;
    failing.writeFailure = QStringLiteral("disk full");
    // The mode is handed to load() as an argument, so "midi" need not be stored. The write of the
    // derived pair fails here, yet the pair is still returned.
    EXPECT_EQ(OutputSwitchStorage(failing).load(QStringLiteral("midi")),
        (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
}

// Gives each test an ini path in a temporary folder that is removed with the fixture. No file
// exists at the path until a test makes one.
class QSettingsRurireSettingsTest : public ::testing::Test
{
protected:
    // Must be declared before iniPath, whose initializer uses it; members are initialized in the
    // order of declaration.
    QTemporaryDir folder;
    QString iniPath = folder.filePath(QStringLiteral("settings.conf"));
};

TEST_F(QSettingsRurireSettingsTest, SwitchesRoundTripThroughAnIniFileAsData)
{
    {
        // The inner scope ends this object before the file is read, so the checks below see only
        // what reached the disk.
        QSettingsRurireSettings settings(iniPath);
        OutputSwitchStorage(settings).save({.proToolsEnabled = false, .midiEnabled = true});
        settings.setValue(QStringLiteral("text"), QStringLiteral("{}"));
    }
    QFile file(iniPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // QSettings marks a byte array in an ini file with @ByteArray(...), which is how it comes back
    // as bytes and not as text. The raw string needs the delimiter x because the expected line
    // itself contains a bracket followed by a quote.
    EXPECT_THAT(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')),
        testing::Contains(
            R"x(rurireOutputSettings="@ByteArray({\"midiEnabled\":true,\"proToolsEnabled\":false})")x"));

    QSettingsRurireSettings reread(iniPath);
    EXPECT_EQ(reread.value(OutputSwitchStorage::switchesKey()).metaType(), QMetaType::fromType<QByteArray>());
    // With no legacy mode the fallback would be both on, so proToolsEnabled = false shows that the
    // pair was read from the file.
    EXPECT_EQ(OutputSwitchStorage(reread).load(std::nullopt),
        (RurireOutputSettings{.proToolsEnabled = false, .midiEnabled = true}));
    // Text is not handed out as data even when it is valid JSON; string() still returns it.
    EXPECT_EQ(reread.data(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(reread.string(QStringLiteral("text")), QStringLiteral("{}"));
}

TEST_F(QSettingsRurireSettingsTest, AFailedWriteRaisesWithTheFileNameAndALaterWriteSucceeds)
{
    // A folder where the file should be stops root too, unlike permission bits.
    ASSERT_TRUE(QDir().mkpath(iniPath));
    QSettingsRurireSettings settings(iniPath);

    // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
    try {
        settings.setValue(QStringLiteral("key"), QByteArray("a"));
        ADD_FAILURE() << "the write did not fail";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
            QStringLiteral("The settings file %1 could not be written.").arg(iniPath));
    }

    // The same settings object is used again once the path is free, so an earlier failure must not
    // stick to it.
    ASSERT_TRUE(QDir(iniPath).removeRecursively());
    EXPECT_NO_THROW(settings.setValue(QStringLiteral("key"), QByteArray("b")));
    // Read through a new object, so the value has to come from the file and not from the first
    // object's memory.
    EXPECT_EQ(QSettingsRurireSettings(iniPath).data(QStringLiteral("key")), QByteArray("b"));
}

// Where the native format is a file, its folder can be moved into the test's own.
TEST_F(QSettingsRurireSettingsTest, TheDefaultSettingsBelongToTaviReraDoruri)
{
#if defined(Q_OS_DARWIN) || defined(Q_OS_WIN)
    GTEST_SKIP() << "the native settings here are the user's own preferences, which QSettings::setPath does "
                    "not move";
#else
    // QSettings::setPath changes the whole process, so the usual folder is kept here and put back
    // below for the tests that follow.
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());

    // The temporary must be made after setPath, which does not affect existing QSettings objects,
    // and it is gone by the end of this statement, before the path is put back.
    QSettingsRurireSettings().setValue(QStringLiteral("key"), true);

    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userConfig);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Tavi/Tavi Rera Doruri.conf"))));
#endif
}

} // namespace
