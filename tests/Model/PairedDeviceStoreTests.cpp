/*
 * Exercises a store that keeps paired devices in one JSON file, working on real files in temporary
 * directories. Most tests place bytes in the file or call save, then judge the outcome by the
 * returned list, the bytes on disk, inode numbers and permission bits. The others call the static
 * functions directly, for normalizing lists, making tokens and comparing hashes. The default
 * locale is shared by the whole process, so the tests that check name order run under US English
 * and put the earlier locale back.
 */
#include "Model/DataFolder.h"
#include "Model/IsoDate.h"
#include "Model/PairedDeviceStore.h"
#include "Model/StoreFiles.h"
#include "StoreTestFiles.h"
#include "support/FixedRandomSource.h"
#include "support/Printers.h"
#include "support/TemporaryHome.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PairedDevice and not move into the unnamed one below. Milliseconds are printed so that dates
// differing only within a second look different. The token hash is left out, so devices that
// differ only there print alike.
void PrintTo(const PairedDevice& device, std::ostream* out)
{
    *out << '{' << device.deviceId.toStdString() << ", " << device.deviceName.toStdString() << ", "
         << device.pairedAt.toString(Qt::ISODateWithMs).toStdString() << ", "
         << device.lastSeenAt.toString(Qt::ISODateWithMs).toStdString() << '}';
}

namespace {

// The expected digests of "abc" and of the single character U+00E9, as the hash test near the end
// checks. Other tests use them merely as two unequal token hashes.
const QString hashA = abcTokenHash();
const QString hashB = QStringLiteral("4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");

// Takes the parsed value unchecked, so the text must be a valid date. Fractions come in through
// extraMs: at("2024-05-06T10:00:00Z", 900) lies 0.9 seconds after ten o'clock.
QDateTime at(const char* text, int extraMs = 0)
{
    return rurire::iso8601::parse(QString::fromLatin1(text)).value().addMSecs(extraMs);
}

// Reduces each device to text such as "alpha/3". The id tells which of several like-named devices
// survived, and the sequence shows the order.
std::vector<QString> namesAndIds(const std::vector<PairedDevice>& devices)
{
    std::vector<QString> result;
    for (const PairedDevice& d : devices)
        result.push_back(d.deviceName + QLatin1Char('/') + d.deviceId);
    return result;
}

// Gives each test its own directory and a store whose folder has not been created, so a test can
// tell whether the store created it.
class PairedDeviceStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A default-constructed QLocale copies the current default, so it has to be taken before
        // setDefault replaces that.
        m_previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs even after a failed assertion in the test body, so the changed locale does not reach
    // later tests.
    void TearDown() override { QLocale::setDefault(m_previousLocale); }

    // A folder that does not exist yet, two levels below the temporary one.
    QString folder() const { return m_dir.path() + QStringLiteral("/share/TaviRurire"); }
    QString filePath() const { return folder() + QStringLiteral("/paired-devices.json"); }

    // Creates the folder if needed and replaces whatever the file held; empty input leaves an
    // empty file. A failed ASSERT returns only from this helper: the test is marked as failed but
    // its body carries on.
    void writeFile(const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Gives an empty array both for an empty file and for one that cannot be opened, so it cannot
    // tell the two apart.
    QByteArray fileBytes() const
    {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString backupPath() const { return filePath() + QStringLiteral(".bak"); }
    // Saves replace the file, so a changed inode shows that it was written again.
    ino_t inode() const { return inode(filePath()); }
    // Returns 0 when stat fails, for example because the file is missing; two missing files
    // therefore compare as equal.
    static ino_t inode(const QString& path)
    {
        // The keyword struct is needed because stat is also the name of a function.
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }
    // Masks off the file type and keeps the permission, set-id and sticky bits: a regular file's
    // 0100600 becomes 0600. Comparing the result exactly thus also catches unexpected special
    // bits. A failed stat gives 0.
    mode_t mode(const QString& path) const
    {
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    // Has to be declared before the store: members are initialized in this order, and the store's
    // initializer calls folder(), which reads this path.
    QTemporaryDir m_dir;
    QLocale m_previousLocale;
    PairedDeviceStore store{folder()};
};

// Builds one JSON object by plain concatenation without escaping, so the arguments must not
// contain quotes or backslashes. The token hash is the same in every element.
QByteArray element(const char* id, const char* name, const char* pairedAt, const char* lastSeenAt)
{
    return QByteArray(R"({"deviceId":")") + id + R"(","deviceName":")" + name + R"(","tokenHash":")"
        + hashA.toLatin1() + R"(","pairedAt":")" + pairedAt + R"(","lastSeenAt":")" + lastSeenAt + "\"}";
}

TEST(PairedDeviceStoreLocation, DefaultsToTheDataFolderLikeTheOtherStores)
{
    const TemporaryHome home;
    // Ends the test before a store with the default folder is built if the data location is not
    // inside the temporary home.
    ASSERT_TRUE(home.dataLocation().startsWith(home.path() + QLatin1Char('/')))
        << home.dataLocation().toStdString();
    const PairedDeviceStore store;
    EXPECT_EQ(store.filePath(), home.dataLocation() + QStringLiteral("/TaviRurire/paired-devices.json"));
    EXPECT_EQ(store.filePath(), rurire::defaultDataFile(QStringLiteral("paired-devices.json")));
    EXPECT_TRUE(store.load().value.empty());
    // Loading alone must not create the folder.
    EXPECT_FALSE(QFile::exists(home.dataLocation() + QStringLiteral("/TaviRurire")));
}

TEST_F(PairedDeviceStoreTest, NoFileLoadsEmptyAndWritesNothing)
{
    EXPECT_TRUE(store.load().value.empty());
    EXPECT_FALSE(QFile::exists(folder()));
}

TEST_F(PairedDeviceStoreTest, CanonicalFileIsNotRewritten)
{
    // Canonical refers to the devices, not to the layout of the bytes. The second input is compact
    // and has tokenHash before pairedAt, whereas save pretty-prints and sorts the keys, yet
    // loading must leave it as it is.
    for (const QByteArray& bytes : {QByteArray("[]"),
             QByteArray("[" + element("A", "Phone", "2024-05-06T10:00:00Z", "2024-05-06T11:00:00Z") + "]")}) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(bytes);
        const ino_t before = inode();
        store.load();
        EXPECT_EQ(inode(), before);
        EXPECT_EQ(fileBytes(), bytes);
    }
}

TEST_F(PairedDeviceStoreTest, NonCanonicalFileIsReturnedAndRewrittenInCanonicalOrder)
{
    // Names equal but for case keep the latest-seen-first order; then the name order.
    writeFile("[" + element("1", "beta", "2024-05-01T09:00:00Z", "2024-05-06T12:00:00Z") + ","
        + element("2", "Alpha", "2024-05-02T09:00:00Z", "2024-05-06T10:00:00Z") + ","
        + element("3", "alpha", "2024-05-03T09:00:00Z", "2024-05-06T11:00:00Z") + ","
        + element("4", "alpha", "2024-05-03T09:00:00Z", "2024-05-06T11:00:00Z") + "]");
    const ino_t before = inode();

    const std::vector<PairedDevice> loaded = store.load().value;

    // Latest seen first gives 1 (12:00), 3 and 4 (11:00), then 2 (10:00). Device 4 repeats the
    // name and both dates of 3, so only the earlier element stays. Ordering by name without regard
    // to case then moves beta last and leaves alpha/3 ahead of Alpha/2.
    const std::vector<QString> expected = {"alpha/3", "Alpha/2", "beta/1"};
    EXPECT_EQ(namesAndIds(loaded), expected);
    EXPECT_NE(inode(), before);
    // Decoding the file separately shows that the reordered, deduplicated list reached the disk
    // and was not just returned.
    const auto stored = rurire::json::decodeBytes<std::vector<PairedDevice>>(fileBytes());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, loaded);
}

TEST_F(PairedDeviceStoreTest, OneBadElementMakesTheWholeFileUnreadableAndKeepsItAsItsBackup)
{
    // Valid by itself. The first two cases put it beside a bad element, so a reader that merely
    // skipped bad elements would return one device and fail the test. Later cases spoil a copy,
    // because replace changes the array it is called on.
    const QByteArray good = element("A", "Phone", "2024-05-06T10:00:00Z", "2024-05-06T11:00:00Z");
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"fractional date",
            "[" + good + "," + element("B", "Tab", "2024-05-06T10:00:00Z", "2024-05-06T11:00:00.5Z") + "]"},
        {"missing key",
            "[" + good
                + R"(,{"deviceId":"B","deviceName":"Tab","pairedAt":"2024-05-06T10:00:00Z",)"
                  R"("lastSeenAt":"2024-05-06T10:00:00Z"})"
                + "]"},
        {"null", "[" + QByteArray(good).replace("\"Phone\"", "null") + "]"},
        {"wrong type", "[" + QByteArray(good).replace("\"A\"", "5") + "]"},
        {"object instead of array", good},
        {"not JSON", "[" + good},
        {"empty file", ""},
    };
    // All cases share one folder, so the backups pile up: the first goes to ".bak", the second to
    // ".bak.1", the third to ".bak.2". The order of the cases therefore decides the expected
    // names.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        const ino_t before = inode();
        const StoreLoad<std::vector<PairedDevice>> loaded = store.load();
        EXPECT_TRUE(loaded.value.empty());
        ASSERT_TRUE(loaded.problem.has_value());
        EXPECT_TRUE(loaded.problem->description().startsWith(filePath() + " does not decode: "))
            << loaded.problem->what();
        // Each beside the backups before it.
        const QString backup
            = number == 0 ? backupPath() : backupPath() + QLatin1Char('.') + QString::number(number);
        ++number;
        EXPECT_TRUE(loaded.problem->description().endsWith("; it is kept as " + backup))
            << loaded.problem->what();
        // Moved, not copied or rewritten.
        EXPECT_FALSE(QFileInfo::exists(filePath()));
        EXPECT_EQ(inode(backup), before);
        EXPECT_EQ(storetest::readBytes(backup), c.bytes);
    }
    // The later backups must not have overwritten the first one.
    EXPECT_EQ(storetest::readBytes(backupPath()), cases[0].bytes);
}

TEST_F(PairedDeviceStoreTest, DatesWithAnOffsetAreRead)
{
    writeFile("[" + element("A", "Phone", "2024-05-06T10:00:00+02:00", "2024-05-06T11:30:00-01:30") + "]");
    const std::vector<PairedDevice> loaded = store.load().value;
    ASSERT_EQ(loaded.size(), 1u);
    // A positive offset is subtracted and a negative one added: 10:00+02:00 is 08:00Z, and
    // 11:30-01:30 is 13:00Z.
    EXPECT_EQ(loaded[0].pairedAt, at("2024-05-06T08:00:00Z"));
    EXPECT_EQ(loaded[0].lastSeenAt, at("2024-05-06T13:00:00Z"));
}

TEST_F(PairedDeviceStoreTest, SaveWritesCanonicalWholeSecondUTCOwnerOnly)
{
    // 14:00 at three hours ahead of UTC, which has to be stored as 11:00Z.
    const QDateTime withOffset = QDateTime(QDate(2024, 5, 6), QTime(14, 0, 0), QTimeZone(3 * 3600));
    // The devices are passed in reverse name order and with fractions of a second. The fractions
    // must be cut, not rounded: 12:00:00.999 stays 12:00:00.
    store.save({pairedDevice("Tablet", at("2024-05-06T10:00:00Z", 900), withOffset, "T", hashB),
        pairedDevice("Phone", at("2024-05-01T08:00:00Z"), at("2024-05-06T12:00:00Z", 999), "P", hashA)});

    EXPECT_EQ(mode(folder()), mode_t(0700));
    EXPECT_EQ(mode(filePath()), mode_t(0600));

    const QByteArray bytes = fileBytes();
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(QLatin1String("\"2024-05-06T10:00:00Z\""))) << bytes.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\"2024-05-06T11:00:00Z\""))) << bytes.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\"2024-05-06T12:00:00Z\""))) << bytes.toStdString();
    // No name, id or hash here contains a dot, so one could only come from a fraction of a second.
    EXPECT_FALSE(text.contains(QLatin1Char('.')));
    EXPECT_TRUE(bytes.contains('\n')); // pretty-printed
    // Checks that the first occurrences of the keys come in alphabetical order. A missing key
    // gives index -1, which is never greater than previous, so it fails too.
    qsizetype previous = -1;
    for (const char* key :
        {"\"deviceId\"", "\"deviceName\"", "\"lastSeenAt\"", "\"pairedAt\"", "\"tokenHash\""}) {
        const qsizetype index = bytes.indexOf(key);
        EXPECT_GT(index, previous) << key;
        previous = index;
    }

    // What was written reads back with whole seconds, in name order, without being written again.
    const ino_t before = inode();
    const std::vector<PairedDevice> loaded = store.load().value;
    EXPECT_EQ(inode(), before);
    const std::vector<PairedDevice> expected
        = {pairedDevice("Phone", at("2024-05-01T08:00:00Z"), at("2024-05-06T12:00:00Z"), "P", hashA),
            pairedDevice("Tablet", at("2024-05-06T10:00:00Z"), at("2024-05-06T11:00:00Z"), "T", hashB)};
    EXPECT_EQ(loaded, expected);
}

TEST_F(PairedDeviceStoreTest, EmptyListIsWrittenAsAnEmptyArray)
{
    // Starts from a file with one device, so that saving nothing must really replace it. The
    // result has to be an array, since a file of zero bytes counts as unreadable.
    writeFile("[" + element("A", "Phone", "2024-05-06T10:00:00Z", "2024-05-06T11:00:00Z") + "]");
    store.save({});
    EXPECT_EQ(rurire::json::parse(fileBytes()), QJsonValue(QJsonArray()));
}

TEST_F(PairedDeviceStoreTest, SaveFailureRaises)
{
    // A regular file where the data folder should be fails even for root.
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/share")));
    // Opening for writing creates the file that takes the folder's place.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_THROW(store.save({pairedDevice("Phone", at("2024-05-06T10:00:00Z"), at("2024-05-06T10:00:00Z"))}),
        StoreError);
    EXPECT_TRUE(store.load().value.empty());

    // Without a folder, even an empty list cannot be saved, while loading still returns an empty
    // list.
    const PairedDeviceStore noFolder{QString()};
    EXPECT_THROW(noFolder.save({}), StoreError);
    EXPECT_TRUE(noFolder.load().value.empty());
}

TEST(PairedDeviceStoreNormalized, DeduplicatesByNameAndWholeSecondsThenOrders)
{
    // This test does not use the fixture, so it looks after the locale itself. It makes only
    // EXPECT checks, which let it run on to the restoring line at the end; a failed ASSERT would
    // skip that.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime paired = at("2024-05-06T10:00:00Z");
    const QDateTime seen = at("2024-05-06T11:00:00Z");
    // Offsets below 1,000 ms stay within the same second, so 10:00:00.100 and 10:00:00.800 count
    // as equal when looking for duplicates but still decide which one is kept. In the last case,
    // latest-seen order would be zed, Bob, alice, so the expected list shows that the name comes
    // first.
    const struct
    {
        const char* name;
        std::vector<PairedDevice> input;
        std::vector<QString> expected;
    } cases[] = {
        {"same name and seconds collapse to the latest seen, whatever the ids and hashes",
            {pairedDevice("Phone", paired.addMSecs(100), seen.addMSecs(200), "early", hashA),
                pairedDevice("Phone", paired.addMSecs(800), seen.addMSecs(700), "late", hashB)},
            {"Phone/late"}},
        {"fully equal dates keep the first",
            {pairedDevice("Phone", paired, seen, "first"), pairedDevice("Phone", paired, seen, "second")},
            {"Phone/first"}},
        {"equal last-seen: the latest paired wins",
            {pairedDevice("Phone", paired.addMSecs(100), seen, "early"),
                pairedDevice("Phone", paired.addMSecs(800), seen, "late")},
            {"Phone/late"}},
        {"different pairing seconds both stay, later seen first",
            {pairedDevice("Phone", paired, seen, "old"),
                pairedDevice("Phone", paired.addSecs(1), seen.addSecs(60), "new")},
            {"Phone/new", "Phone/old"}},
        {"different last-seen seconds both stay",
            {pairedDevice("Phone", paired, seen, "a"), pairedDevice("Phone", paired, seen.addSecs(1), "b")},
            {"Phone/b", "Phone/a"}},
        {"names differing in case are not duplicates",
            {pairedDevice("phone", paired, seen, "lower"), pairedDevice("Phone", paired, seen, "upper")},
            {"phone/lower", "Phone/upper"}},
        {"name order is case-insensitive",
            {pairedDevice("zed", paired, seen.addSecs(3), "z"),
                pairedDevice("Bob", paired, seen.addSecs(2), "b"),
                pairedDevice("alice", paired, seen.addSecs(1), "a")},
            {"alice/a", "Bob/b", "zed/z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PairedDevice> once = PairedDeviceStore::normalized(c.input);
        EXPECT_EQ(namesAndIds(once), c.expected);
        // A second pass must change nothing, ties included.
        EXPECT_EQ(PairedDeviceStore::normalized(once), once);
    }
    QLocale::setDefault(previous);
}

TEST(PairedDeviceStoreTokens, ComeFromTheRandomSourceAsBase64Url)
{
    // 32 bytes are 256 bits, which take 43 characters of six bits without padding.
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString token = PairedDeviceStore::makeToken();
        EXPECT_TRUE(shape.match(token).hasMatch()) << token.toStdString();
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 200);

    // All bits set gives 42 times the value 63, an underscore. The last character holds the four
    // remaining bits and two zeros, 111100 or 60, which is "8".
    FixedRandomSource ones(QByteArray(1, '\xff'));
    EXPECT_EQ(
        PairedDeviceStore::makeToken(ones), QStringLiteral("__________________________________________8"));
    // These three bytes split into four groups of 111110, value 62, which is "-" in this alphabet
    // and "+" in plain Base64. The repeated bytes end in the same four set bits, hence "8" again.
    FixedRandomSource pluses(QByteArray("\xfb\xef\xbe"));
    EXPECT_EQ(
        PairedDeviceStore::makeToken(pluses), QStringLiteral("------------------------------------------8"));
}

TEST(PairedDeviceStoreTokens, FallBackToTwoUUIDsOnlyWhenTheSourceFails)
{
    FixedRandomSource failing;
    failing.failing = true;
    const QString token = PairedDeviceStore::makeToken(failing);
    // A failing source is asked once and not retried.
    EXPECT_EQ(failing.calls, 1);
    const QString uuid = QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(%1){2}$").arg(uuid)).match(token).hasMatch())
        << token.toStdString();
    // Each UUID has 36 characters, so this compares the two halves: one UUID written twice would
    // not do.
    EXPECT_NE(token.left(36), token.mid(36));
}

TEST(PairedDeviceStoreTokens, HashIsSHA256HexOfTheUTF8Text)
{
    EXPECT_EQ(PairedDeviceStore::hashToken(QStringLiteral("abc")), hashA);
    // Plain ASCII has the same bytes in Latin-1 and UTF-8, so only this character shows which
    // encoding is hashed: C3 A9 in UTF-8, a single E9 in Latin-1.
    EXPECT_EQ(PairedDeviceStore::hashToken(QStringLiteral("\u00e9")), hashB);
    const QString token = PairedDeviceStore::makeToken();
    EXPECT_EQ(PairedDeviceStore::hashToken(token), PairedDeviceStore::hashToken(token));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                    .match(PairedDeviceStore::hashToken(token))
                    .hasMatch());
}

TEST(PairedDeviceStoreTokens, HashesMatchOnlyWhenEqual)
{
    QString lastDiffers = hashA;
    // Changes the last of the 64 digits, so a comparison that stopped early would miss it.
    lastDiffers[63] = QLatin1Char('e');
    EXPECT_TRUE(PairedDeviceStore::hashesMatch(hashA, QString(hashA)));
    EXPECT_FALSE(PairedDeviceStore::hashesMatch(hashA, lastDiffers));
    EXPECT_FALSE(PairedDeviceStore::hashesMatch(hashA, hashA.toUpper()));
    EXPECT_FALSE(PairedDeviceStore::hashesMatch(hashA, hashA.left(63)));
    EXPECT_FALSE(PairedDeviceStore::hashesMatch(hashA, QString()));
}

} // namespace
