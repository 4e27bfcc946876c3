/*
 * Exercises a GlobalMidiCommandStore against real files in a temporary folder. A test usually puts
 * bytes at the store's path, calls loadCommands(), then compares both the returned commands and
 * the file left on disk, because a load may also repair what it read. The outcomes covered are a
 * tidy file left alone, an untidy one rewritten, and an undecodable one moved aside and reported
 * through the load's problem. Saving is tested separately, since it normalises but does not fill
 * in missing actions and raises StoreError where loading falls back to the defaults.
 */
#include "Model/GlobalMidiCommandStore.h"

#include "StoreTestFiles.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using namespace storetest;

// The defaults written out by hand, so that a fault in defaultCommands() shows.
const std::vector<GlobalMidiCommand> defaults = {
    globalMidiCommand(GlobalCommandAction::play, "Play", 120, "C8"),
    globalMidiCommand(GlobalCommandAction::stop, "Stop", 121, "C#8"),
    globalMidiCommand(GlobalCommandAction::next, "Next", 122, "D8"),
    globalMidiCommand(GlobalCommandAction::previous, "Previous", 123, "D#8"),
    globalMidiCommand(GlobalCommandAction::allStop, "All Stop", 124, "E8"),
    globalMidiCommand(GlobalCommandAction::panic, "Panic", 125, "F8"),
    globalMidiCommand(GlobalCommandAction::fadeIn, "Fade In", 126, "F#8"),
    globalMidiCommand(GlobalCommandAction::fadeOut, "Fade Out", 127, "G8"),
};

// Builds one entry without a noteName, so a load that accepts it has to work the name out from the
// note. The default velocity is 100, not the 127 of the default commands, which lets a test tell a
// loaded entry from a default one.
QByteArray entry(const char* action, int note = 60, int channel = 1, int velocity = 100, int durationMs = 100,
    const char* label = "Label")
{
    // The two texts go in through one call, which fills %1 and %2 together. Each later arg() fills
    // the lowest marker left, so the numbers must follow in the order %3 to %6.
    return QStringLiteral(
        R"({"action":"%1","enabled":true,"label":"%2","note":%3,"channel":%4,"velocity":%5,)"
        R"("durationMs":%6})")
        .arg(QLatin1String(action), QLatin1String(label))
        .arg(note)
        .arg(channel)
        .arg(velocity)
        .arg(durationMs)
        .toUtf8();
}

// Gives an empty list both for a file that does not decode and for one that holds no entries.
// Compare it with a non-empty list; where an empty file is expected, parse the raw bytes instead,
// as the save test does.
std::vector<GlobalMidiCommand> decodedFile(const QString& path)
{
    return rurire::json::decodeBytes<std::vector<GlobalMidiCommand>>(readBytes(path))
        .value_or(std::vector<GlobalMidiCommand>{});
}

class GlobalMidiCommandStoreTest : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared and each builds on the ones before
    // it, so keep dir first and store last. The data folder itself is not created here.
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/data");
    QString path = folder + QStringLiteral("/global-midi-commands.json");
    QString backupPath = path + QStringLiteral(".bak");
    GlobalMidiCommandStore store{path};
};

TEST_F(GlobalMidiCommandStoreTest, FirstLoadCreatesTheFolderAndWritesTheDefaults)
{
    ASSERT_FALSE(QFileInfo::exists(folder));

    EXPECT_EQ(store.loadCommands().value, defaults);

    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(path), 0600u);
    // Nothing else may remain in the folder, neither a temporary file from the write nor a backup.
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("global-midi-commands.json")});
    const QByteArray text = readBytes(path);
    EXPECT_EQ(decodedFile(path), defaults);
    EXPECT_TRUE(text.contains("\n    {\n        \"action\": \"play\""));
    EXPECT_TRUE(keysAppearInOrder(
        text, {"action", "channel", "durationMs", "enabled", "label", "note", "noteName", "velocity"}));

    // A second load finds a tidy file and must leave its bytes as they are.
    EXPECT_EQ(store.loadCommands().value, defaults);
    EXPECT_EQ(readBytes(path), text);
}

TEST_F(GlobalMidiCommandStoreTest, EntriesAreNormalisedAndSavedBack)
{
    const struct
    {
        int note, channel, velocity, durationMs;
        GlobalMidiCommand expected;
    } cases[] = {
        {.note = 60,
            .channel = 0,
            .velocity = 200,
            .durationMs = 0,
            .expected = globalMidiCommand(GlobalCommandAction::stop, "Stop", 60, "C3", false, 1, 127, 100)},
        {.note = 60,
            .channel = 20,
            .velocity = 128,
            .durationMs = -5,
            .expected = globalMidiCommand(GlobalCommandAction::stop, "Stop", 60, "C3", false, 16, 127, 100)},
        {.note = 200,
            .channel = 16,
            .velocity = 127,
            .durationMs = 1,
            .expected = globalMidiCommand(GlobalCommandAction::stop, "Stop", 200, "G#14", false, 16, 127, 1)},
        {.note = 0,
            .channel = 1,
            .velocity = 0,
            .durationMs = 250,
            .expected = globalMidiCommand(GlobalCommandAction::stop, "Stop", 0, "C-2", false, 1, 0, 250)},
    };
    // The file holds only a stop entry with a wrong label and note name. Channel is clamped to
    // 1..16 and velocity to at most 127, while a duration of 0 or -5 becomes 100 and 1 stays. Note
    // 200 is kept and named by 200 = 16 * 12 + 8, which is G# in octave 16 - 2 = 14.
    for (const auto& c : cases) {
        writeBytes(path,
            QStringLiteral(R"([{"action":"stop","enabled":false,"label":"Other","note":%1,)"
                           R"("noteName":"wrong","channel":%2,"velocity":%3,"durationMs":%4}])")
                .arg(c.note)
                .arg(c.channel)
                .arg(c.velocity)
                .arg(c.durationMs)
                .toUtf8());
        // Stop is second in action order; the other seven actions are missing from the file and
        // come from the defaults.
        std::vector<GlobalMidiCommand> expected = defaults;
        expected[1] = c.expected;

        EXPECT_EQ(store.loadCommands().value, expected) << "note " << c.note << " channel " << c.channel;
        EXPECT_EQ(decodedFile(path), expected);
        EXPECT_FALSE(QFileInfo::exists(backupPath));
    }
}

TEST_F(GlobalMidiCommandStoreTest, OnlyAFileThatIsNotAlreadyTidyIsRewritten)
{
    // Already normal and in action order, however it is spaced: left alone.
    QByteArray tidy = rurire::json::compact(rurire::json::encode(defaults));
    // No default label contains a comma, so this changes only the spacing between JSON tokens. A
    // rewrite would lose that spacing and show in the byte comparison.
    tidy.replace(",", " ,  ");
    writeBytes(path, tidy);
    EXPECT_EQ(store.loadCommands().value, defaults);
    EXPECT_EQ(readBytes(path), tidy);

    // The same commands in reverse order: rewritten in action order.
    writeBytes(
        path, rurire::json::compact(rurire::json::encode(std::vector(defaults.rbegin(), defaults.rend()))));
    EXPECT_EQ(store.loadCommands().value, defaults);
    EXPECT_EQ(decodedFile(path), defaults);

    // A missing note name is filled in.
    writeBytes(path, "[" + entry("panic", 125, 1, 127, 100, "Panic") + "]");
    // Panic's other values equal its default, so once the name F8 is derived and the seven missing
    // actions are added, the result is exactly the defaults.
    EXPECT_EQ(store.loadCommands().value, defaults);
    EXPECT_EQ(decodedFile(path), defaults);
    EXPECT_FALSE(QFileInfo::exists(backupPath));
}

TEST_F(GlobalMidiCommandStoreTest, TheFirstEntryOfAnActionWins)
{
    writeBytes(path, "[" + entry("play", 10) + "," + entry("play", 20) + "]");

    const std::vector<GlobalMidiCommand> loaded = store.loadCommands().value;

    // Stops the test before loaded[0] is read if the list has the wrong size.
    ASSERT_EQ(loaded.size(), 8u);
    EXPECT_EQ(loaded[0], globalMidiCommand(GlobalCommandAction::play, "Play", 10, "A#-2", true, 1, 100, 100));
    EXPECT_EQ(decodedFile(path), loaded);
}

TEST_F(GlobalMidiCommandStoreTest, AFileThatDoesNotDecodeIsKeptAsBackupAndReplacedByTheDefaults)
{
    // One bad entry refuses the whole file, even beside a valid one. The cases are an action in
    // the wrong case, a note above 255, a missing label, a null element, an object in place of the
    // list, plain text and truncated JSON.
    const QByteArray cases[] = {
        "[" + entry("Play") + "," + entry("stop") + "]",
        "[" + entry("play", 256) + "]",
        R"([{"action":"play","enabled":true,"note":60,"channel":1,"velocity":100,"durationMs":100}])",
        "[" + entry("play") + ",null]",
        "{}",
        "not json",
        R"([{"action":"play")",
    };
    // With the plain .bak name taken, the seven cases go to .bak.1 up to .bak.7 and this older
    // backup must survive.
    writeBytes(backupPath, "an older backup");
    int number = 0;
    for (const QByteArray& old : cases) {
        writeBytes(path, old);

        const StoreLoad<std::vector<GlobalMidiCommand>> loaded = store.loadCommands();
        EXPECT_EQ(loaded.value, defaults) << old.toStdString();
        ASSERT_TRUE(loaded.problem.has_value()) << old.toStdString();
        EXPECT_TRUE(loaded.problem->description().startsWith(path + " does not decode: "))
            << loaded.problem->what();
        // Each goes beside the backups before it.
        const QString backup = backupPath + QLatin1Char('.') + QString::number(++number);
        EXPECT_TRUE(loaded.problem->description().endsWith("; it is kept as " + backup))
            << loaded.problem->what();
        EXPECT_EQ(readBytes(backup), old);
        EXPECT_EQ(decodedFile(path), defaults) << old.toStdString();
    }
    EXPECT_EQ(readBytes(backupPath), "an older backup");
}

TEST_F(GlobalMidiCommandStoreTest, NothingToBackUpWhenTheFileIsMissingOrEmpty)
{
    // The missing file has to come first, because that load writes the defaults; the second pass
    // then overwrites them with an empty list.
    for (const char* bytes : {static_cast<const char*>(nullptr), "[]"}) {
        if (bytes)
            writeBytes(path, bytes);
        const StoreLoad<std::vector<GlobalMidiCommand>> loaded = store.loadCommands();
        EXPECT_EQ(loaded.value, defaults);
        // The streamed message is evaluated only when the expectation fails, that is, when there
        // is a problem to dereference.
        EXPECT_FALSE(loaded.problem.has_value()) << loaded.problem->what();
    }
    EXPECT_EQ(decodedFile(path), defaults);
    EXPECT_FALSE(QFileInfo::exists(backupPath));
}

TEST_F(GlobalMidiCommandStoreTest, AFileThatCannotBeBackedUpIsLeftAlone)
{
    // Makes every attempt to move the file aside fail with EPERM. Both load and save must then
    // refuse to overwrite the undecodable bytes, since no copy of them exists.
    const GlobalMidiCommandStore unmovable(
        path, {.read = {}, .keepAside = [](const QString&) { return EPERM; }});
    writeBytes(path, "not json");

    EXPECT_EQ(unmovable.loadCommands().value, defaults);
    EXPECT_EQ(readBytes(path), "not json");
    EXPECT_THROW(unmovable.saveCommands(defaults), StoreError);
    EXPECT_EQ(readBytes(path), "not json");
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("global-midi-commands.json")});
}

TEST_F(GlobalMidiCommandStoreTest, SaveWritesTheFirstOfEachActionNormalisedWithoutFillingIn)
{
    store.saveCommands({});
    // Checked on the raw JSON because decodedFile() could not tell an empty list from a failed
    // decode. The load that follows fills in all the defaults and writes them back.
    EXPECT_EQ(rurire::json::parse(readBytes(path)), QJsonArray());
    EXPECT_EQ(store.loadCommands().value, defaults);
    EXPECT_EQ(decodedFile(path), defaults);

    // Fade Out is passed before Play but written after it. Its channel 0, velocity 255 and
    // duration 0 become 1, 127 and 100, and the second Play is dropped.
    store.saveCommands({globalMidiCommand(GlobalCommandAction::fadeOut, "x", 1, "x", true, 0, 255, 0),
        globalMidiCommand(GlobalCommandAction::play, "x", 10, "x"),
        globalMidiCommand(GlobalCommandAction::play, "x", 20, "x")});
    EXPECT_EQ(decodedFile(path),
        (std::vector{globalMidiCommand(GlobalCommandAction::play, "Play", 10, "A#-2"),
            globalMidiCommand(GlobalCommandAction::fadeOut, "Fade Out", 1, "C#-2")}));
    EXPECT_EQ(mode(path), 0600u);
}

TEST_F(GlobalMidiCommandStoreTest, SavingWhereTheFolderCannotBeMadeRaises)
{
    // A plain file under the folder's name keeps the folder from being created.
    writeBytes(folder, "a file where the folder belongs");

    try {
        store.saveCommands(defaults);
        ADD_FAILURE() << "no error raised";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.description().contains(folder)) << error.what();
    }
    // Loading still gives the commands; its own repair save fails quietly.
    EXPECT_EQ(store.loadCommands().value, defaults);
    EXPECT_EQ(readBytes(folder), "a file where the folder belongs");
}

TEST(GlobalMidiCommandStoreWithoutDataFolder, LoadsTheDefaultsAndRefusesToSave)
{
    // A null path stands for having no data folder: loading still works, but a save has nowhere to
    // go and must raise.
    const GlobalMidiCommandStore store{QString()};
    EXPECT_EQ(store.loadCommands().value, defaults);
    EXPECT_THROW(store.saveCommands(defaults), StoreError);
}

} // namespace
