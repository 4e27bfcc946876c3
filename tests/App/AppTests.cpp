/*
 * Tests the parts around the coordinator: update checks, the bundle's property list, the
 * application menu, the raise after launch and the single-instance socket. Update tests give
 * FeedUpdater feeds made by appcast() and read the outcome from its signal or directly from
 * outcomeForFeed(). The menu test replaces the updater with one whose availability it sets by
 * hand. The socket tests work in temporary folders, with raw sockets standing in for a foreign
 * client and a dead copy.
 */
#include "App/SingleInstance.h"
#include "App/TaviRurireApp.h"
#include "App/Updater.h"
#include "App/UpdaterCommands.h"
#include "UI/Shell/MainWindowView.h"
#include "support/CoordinatorFixture.h"
#include "support/InMemorySettings.h"
#include "support/Printers.h"
#include "support/QuietWindowServices.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Counts the checks asked of it instead of running them, so a test can tell whether a click got
// through.
class FakeUpdater final : public Updater
{
public:
    explicit FakeUpdater(bool canCheck)
        : m_canCheck(canCheck)
    {
    }
    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override { ++checks; }
    void report(bool canCheck)
    {
        // Stored before the signal goes out, so a slot that calls canCheckForUpdates() already
        // reads the new value.
        m_canCheck = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    }
    int checks = 0;

private:
    bool m_canCheck;
};

// Writes one item per version in the order given. An empty list still yields a well-formed
// channel, which separates "names no version" from "not a valid feed". The root declares the
// sparkle prefix, since a namespace-aware reader rejects an undeclared one.
QByteArray appcast(std::initializer_list<const char*> versions)
{
    QByteArray feed
        = "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
          "<channel><title>Tavi Rera Doruri</title>";
    for (const char* version : versions)
        feed += QByteArray("<item><title>Version</title><enclosure url=\"https://example.invalid/x.zip\" "
                           "sparkle:shortVersionString=\"")
            + version + "\"/></item>";
    return feed + "</channel></rss>";
}

// The top dictionary of a property list: texts as they are, booleans as "true" or "false". Empty when the
// file is missing or not well-formed.
QMap<QString, QString> propertyList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QMap<QString, QString> entries;
    QString key;
    // A property list puts each key just before its value, so `key` carries the last name read to
    // the next value element. For example, <key>A</key><true/> stores "true" under "A".
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"key")
            key = xml.readElementText();
        else if (xml.name() == u"string")
            entries.insert(key, xml.readElementText());
        else if (xml.name() == u"true" || xml.name() == u"false")
            entries.insert(key, xml.name().toString());
    }
    // atEnd() is also true after an error, so the loop may have stopped midway; the entries
    // gathered until then are dropped rather than returned as a partial list.
    return xml.hasError() ? QMap<QString, QString>() : entries;
}

} // namespace

TEST(UpdaterTest, WithoutAFeedItSaysSoAndReadsNothing)
{
    InMemorySettings settings;
    EXPECT_EQ(FeedUpdater::feedLocation(settings), std::nullopt);
    // Blank text has to count as no feed, just like the unset key above.
    settings.setValue(FeedUpdater::feedLocationKey(), QStringLiteral("   "));
    EXPECT_EQ(FeedUpdater::feedLocation(settings), std::nullopt);

    FeedUpdater updater(std::nullopt, QStringLiteral("1.0"));
    // Checking stays available without a feed, so that asking can bring up the explanation.
    EXPECT_TRUE(updater.canCheckForUpdates());
    // The spy must exist before the call: nothing waits afterwards, so the outcome has to be
    // reported by the time checkForUpdates() returns.
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    ASSERT_EQ(finished.size(), 1);
    const auto outcome = finished.at(0).at(0).value<UpdateCheckOutcome>();
    EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::noFeed);
    EXPECT_EQ(outcome.message,
        QStringLiteral("No update feed is configured, so Tavi Rera Doruri cannot check for updates."));
}

TEST(UpdaterTest, AFeedSaysWhetherANewerVersionExists)
{
    struct Case
    {
        QByteArray feed;
        UpdateCheckOutcome::Kind kind;
        const char* message;
    };
    // The first feed puts 1.2 between 0.9 and 1.1, so picking the first or last item would fail.
    // The fourth uses the sparkle prefix without declaring it and must be refused as malformed;
    // the fifth declares it, gives the version as an element instead of an attribute, and expects
    // 1.0.1 to rank above 1.0.
    const Case cases[] = {
        {.feed = appcast({"0.9", "1.2", "1.1"}),
            .kind = UpdateCheckOutcome::Kind::newerAvailable,
            .message = "Tavi Rera Doruri 1.2 is available. This is version 1.0."},
        {.feed = appcast({"1.0"}),
            .kind = UpdateCheckOutcome::Kind::upToDate,
            .message = "Tavi Rera Doruri 1.0 is the newest version."},
        {.feed = appcast({"0.8"}),
            .kind = UpdateCheckOutcome::Kind::upToDate,
            .message = "Tavi Rera Doruri 1.0 is the newest version."},
        {.feed = "<rss><channel><item><sparkle:version>2</sparkle:version></item></channel></rss>",
            .kind = UpdateCheckOutcome::Kind::failed,
            .message = "Could not check for updates: the update feed is not a valid feed."},
        {.feed = "<rss xmlns:sparkle=\"s\"><channel><item>"
                 "<sparkle:version>1.0.1</sparkle:version></item></channel></rss>",
            .kind = UpdateCheckOutcome::Kind::newerAvailable,
            .message = "Tavi Rera Doruri 1.0.1 is available. This is version 1.0."},
        {.feed = appcast({}),
            .kind = UpdateCheckOutcome::Kind::failed,
            .message = "Could not check for updates: the update feed names no version."},
        {.feed = "not xml",
            .kind = UpdateCheckOutcome::Kind::failed,
            .message = "Could not check for updates: the update feed is not a valid feed."},
    };
    for (const Case& c : cases) {
        // Adds the feed's text to a failure, which otherwise would not say which case broke.
        SCOPED_TRACE(c.feed.constData());
        const UpdateCheckOutcome outcome = FeedUpdater::outcomeForFeed(c.feed, QStringLiteral("1.0"));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
    }
}

TEST(UpdaterTest, ReadsAFeedFileAndRefusesRemoteFeeds)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("appcast.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(appcast({"3.0"}));
    // Closing flushes the buffered bytes, so the updaters below read the complete feed.
    file.close();

    // A location may be a plain path or a file URL; both must lead to the same file.
    for (const QString& location : {path, QUrl::fromLocalFile(path).toString()}) {
        FeedUpdater updater(location, QStringLiteral("1.0"));
        QSignalSpy changes(&updater, &Updater::canCheckForUpdatesChanged);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(
            finished.at(0).at(0).value<UpdateCheckOutcome>().kind, UpdateCheckOutcome::Kind::newerAvailable);
        // Busy while it reads, free again afterwards.
        ASSERT_EQ(changes.size(), 2);
        EXPECT_FALSE(changes.at(0).at(0).toBool());
        EXPECT_TRUE(changes.at(1).at(0).toBool());
    }
    // A remote address is answered with a refusal by the time the call returns, as no event loop
    // is run here to wait for a download.
    FeedUpdater remote(QStringLiteral("https://example.invalid/appcast.xml"), QStringLiteral("1.0"));
    QSignalSpy finished(&remote, &Updater::checkFinished);
    remote.checkForUpdates();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<UpdateCheckOutcome>().message,
        QStringLiteral("Could not check for updates: the update feed must be a file on this computer."));
    // A configured file that does not exist is a failed check, unlike a missing configuration,
    // which gives noFeed.
    FeedUpdater missing(folder.filePath(QStringLiteral("none.xml")), QStringLiteral("1.0"));
    QSignalSpy missingFinished(&missing, &Updater::checkFinished);
    missing.checkForUpdates();
    EXPECT_EQ(missingFinished.at(0).at(0).value<UpdateCheckOutcome>().kind, UpdateCheckOutcome::Kind::failed);
}

// What macOS reads from the bundle, as CMake filled it in when it configured this build.
TEST(BundleDescriptionTest, NamesTheProgramItsVersionAndTheSystemItNeeds)
{
    const QMap<QString, QString> entries = propertyList(QStringLiteral(RURIRE_INFO_PLIST));
    // Has to stop the test: with an empty map the closing loop over the values would have nothing
    // to examine and would pass.
    ASSERT_FALSE(entries.isEmpty()) << "not a readable property list: " << RURIRE_INFO_PLIST;
    const std::pair<const char*, const char*> expected[] = {
        {"CFBundleName", "Tavi Rera Doruri"},
        {"CFBundleDisplayName", "Tavi Rera Doruri"},
        {"CFBundleExecutable", RURIRE_EXECUTABLE_NAME},
        {"CFBundlePackageType", "APPL"},
        {"CFBundleShortVersionString", RURIRE_VERSION},
        {"CFBundleVersion", RURIRE_VERSION},
        {"LSMinimumSystemVersion", "14.0"},
        // App Nap would otherwise coalesce the note-off timers of a window left in the background.
        {"NSAppSleepDisabled", "true"},
    };
    // value() gives an empty string for an absent key, so a missing entry fails here too.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(entries.value(QString::fromLatin1(key)), QString::fromUtf8(value)) << key;

    // Letters, digits, hyphens and full stops only, under the domain the preferences are kept in.
    const QString identifier = entries.value(QStringLiteral("CFBundleIdentifier"));
    // At least two parts are needed: "org.example" matches, "example" alone or "org..example" does
    // not.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")).match(identifier).hasMatch())
        << identifier.toStdString();
    // Reverses the domain into bundle order: "example.org" becomes "org.example". The full stop
    // appended in the check below keeps "org.examples.app" from passing as a match.
    QStringList domain = QStringLiteral(RURIRE_ORGANIZATION_DOMAIN).split(QLatin1Char('.'));
    std::reverse(domain.begin(), domain.end());
    EXPECT_TRUE(identifier.startsWith(domain.join(QLatin1Char('.')) + QLatin1Char('.')))
        << identifier.toStdString();
    EXPECT_FALSE(entries.value(QStringLiteral("CFBundleIconFile")).isEmpty());
    // CMake's configure_file() replaces names written between @ signs, so one that remains marks a
    // variable that was not filled in.
    for (const QString& value : entries)
        EXPECT_FALSE(value.contains(QLatin1Char('@'))) << "left unfilled: " << value.toStdString();
}

// Calls build() before each test body, which then passes state() to its own window.
class AppMenuTest : public CoordinatorFixture
{
protected:
    void SetUp() override { build(); }
};

TEST_F(AppMenuTest, CheckForUpdatesFollowsTheUpdaterAndComesRightAfterAbout)
{
    MainWindowView window(state(), std::make_unique<QuietWindowServices>(), nullptr);
    // Starts unavailable, so the first isEnabled() check below shows that install() took over the
    // current value without waiting for a signal.
    FakeUpdater updater(false);
    QAction* check = UpdaterCommands::install(window, updater);
    auto* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("menu.application"));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // Guards the two indexed reads that follow; a shorter list would put them out of range.
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("About Tavi Rera Doruri"));
    EXPECT_EQ(actions[1], check);
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates..."));
    // The roles that place them in the application menu on macOS, whatever their texts say.
    EXPECT_EQ(actions[0]->menuRole(), QAction::AboutRole);
    EXPECT_EQ(check->menuRole(), QAction::ApplicationSpecificRole);
    EXPECT_EQ(actions.last()->text(), QStringLiteral("Quit Tavi Rera Doruri"));
    EXPECT_EQ(actions.last()->menuRole(), QAction::QuitRole);

    EXPECT_FALSE(check->isEnabled());
    // Triggering a disabled action does nothing in Qt, so the count must stay at 0 even though the
    // action is connected.
    check->trigger();
    EXPECT_EQ(updater.checks, 0);
    updater.report(true);
    EXPECT_TRUE(check->isEnabled());
    check->trigger();
    EXPECT_EQ(updater.checks, 1);
    // Availability has to be followed in both directions, as it drops whenever a check is under
    // way.
    updater.report(false);
    EXPECT_FALSE(check->isEnabled());

    // A model made over an updater that is already available must say so at once, with no report()
    // to tell it.
    FakeUpdater ready(true);
    CheckForUpdatesViewModel model(ready);
    EXPECT_TRUE(model.canCheckForUpdates());
}

TEST_F(AppMenuTest, TheWindowComesForwardFourTenthsOfASecondAfterLaunch)
{
    MainWindowView window(state(), std::make_unique<QuietWindowServices>(), nullptr);
    window.showMinimized();
    // If the window never became minimized, the later checks would say nothing about the raise.
    ASSERT_TRUE(window.windowState() & Qt::WindowMinimized);
    TaviRurireAppDelegate delegate(window);
    delegate.applicationDidFinishLaunching();
    // Half the delay: the window must still be minimized at 200 ms. The second wait polls for up
    // to 2 s instead of checking at exactly 400 ms, so a slow machine does not fail it.
    QTest::qWait(200);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(window.windowState() & Qt::WindowMinimized); }, 2000));
    EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstanceTest, ALaterLaunchRaisesTheFirstAndOtherMessagesAreIgnored)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    // With no socket there is no copy to raise, and the caller learns from false that it is the
    // first.
    EXPECT_FALSE(SingleInstance::askRunningInstanceToRaise(path));

    SingleInstance first;
    ASSERT_TRUE(first.listen(path));
    // Masks out the owner's bits and expects nothing to remain: neither group nor others may read
    // or write the socket.
    EXPECT_EQ(QFileInfo(path).permissions()
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second;
    // A live listener keeps its path; a second copy must be turned away, not take the socket over.
    EXPECT_FALSE(second.listen(path));
    EXPECT_TRUE(SingleInstance::askRunningInstanceToRaise(path));
    // The first copy lives in this thread, so its event loop has to run for the request to arrive.
    EXPECT_TRUE(raised.wait(2000));
    // Exactly one: the failed listen() of the second copy must not have counted as a request to
    // raise.
    EXPECT_EQ(raised.size(), 1);

    // Some other message on the socket does nothing.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first because the copy below leaves out the terminating null; the path must be
    // shorter than sun_path for one to remain.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::send(fd, "hello\n", 6, 0), 6);
    ::close(fd);
    // Runs the event loop long enough for the message to be read; without this wait the unchanged
    // count would prove nothing.
    QTest::qWait(400);
    EXPECT_EQ(raised.size(), 1);
}

TEST(SingleInstanceTest, ACrashedCopysSocketIsTakenOver)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance.socket"));
    // A socket file nobody listens on, as a killed copy leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // bind() creates the file, but listen() is never called, and closing the descriptor does not
    // remove the file.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    // The file exists, yet the answer is false: what counts is whether someone accepts
    // connections, not whether the path is there.
    EXPECT_FALSE(SingleInstance::askRunningInstanceToRaise(path));
    {
        // The inner scope destroys the instance before the last check, which expects the socket
        // file to go with it.
        SingleInstance instance;
        EXPECT_TRUE(instance.listen(path));
        EXPECT_TRUE(SingleInstance::askRunningInstanceToRaise(path));
    }
    EXPECT_FALSE(QFile::exists(path));
}
