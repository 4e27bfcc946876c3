/*
 * Reads an appcast from the local disk and tells whether it names a version above the running one.
 * A check runs synchronously on the caller's thread: the location is resolved to a path, the file
 * is read whole under a size cap, and its XML is scanned for the highest version. Each way out,
 * failures included, is an UpdateCheckOutcome with a sentence for the user, which
 * checkForUpdates() passes on by signal. A flag held down during the check keeps a second one from
 * starting inside it.
 */
#include "App/Updater.h"

#include "Coordinator/RurireSettings.h"

#include <QFile>
#include <QUrl>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace {

// A feed larger than this is not a version list.
constexpr qint64 maximumFeedBytes = 4 * 1024 * 1024;

UpdateCheckOutcome failed(const QString& reason)
{
    return {UpdateCheckOutcome::Kind::failed, QStringLiteral("Could not check for updates: ") + reason};
}

} // namespace

QString FeedUpdater::feedLocationKey()
{
    return QStringLiteral("updateFeedURL");
}

std::optional<QString> FeedUpdater::feedLocation(const RurireSettings& settings)
{
    const std::optional<QString> location = settings.string(feedLocationKey());
    // A blank setting counts as unset, so check() reports noFeed instead of trying to open an
    // empty path.
    if (!location || location->trimmed().isEmpty())
        return std::nullopt;
    return location->trimmed();
}

FeedUpdater::FeedUpdater(std::optional<QString> feedLocation, QString currentVersion)
    : m_feedLocation(std::move(feedLocation))
    , m_currentVersion(std::move(currentVersion))
{
}

void FeedUpdater::checkForUpdates()
{
    if (!m_canCheck)
        return;
    // Slots connected directly run inside these calls. One that asks for a check now is turned
    // away by the flag, while one reacting to checkFinished may start the next, since the flag is
    // up again by then.
    setCanCheck(false);
    const UpdateCheckOutcome outcome = check();
    setCanCheck(true);
    Q_EMIT checkFinished(outcome);
}

void FeedUpdater::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

UpdateCheckOutcome FeedUpdater::check() const
{
    if (!m_feedLocation)
        return {UpdateCheckOutcome::Kind::noFeed,
            QStringLiteral("No update feed is configured, so Tavi Rera Doruri cannot check for updates.")};
    const QUrl url(*m_feedLocation);
    QString path = *m_feedLocation;
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
        if (!url.isLocalFile())
            return failed(QStringLiteral("the update feed must be a file on this computer."));
        path = url.toLocalFile();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("the update feed could not be read (") + file.errorString()
            + QStringLiteral(")."));
    if (file.size() > maximumFeedBytes)
        return failed(QStringLiteral("the update feed is too large."));
    // The read is capped as well, because size() can report 0 for something that still yields
    // data, such as a pipe.
    return outcomeForFeed(file.read(maximumFeedBytes), m_currentVersion);
}

UpdateCheckOutcome FeedUpdater::outcomeForFeed(const QByteArray& feed, const QString& currentVersion)
{
    // An appcast: items whose versions stand in sparkle:shortVersionString or sparkle:version, as
    // elements or as attributes of the enclosure.
    QXmlStreamReader reader(feed);
    QVersionNumber newest;
    QString newestText;
    const auto consider = [&](const QString& text) {
        const QVersionNumber version = QVersionNumber::fromString(text.trimmed());
        // Segments compare as numbers, so 1.10 beats 1.9, and the order of items in the feed does
        // not matter. Text with no leading number gives a null version and is passed over.
        if (!version.isNull() && version > newest) {
            newest = version;
            newestText = version.toString();
        }
    };
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        // name() leaves out the namespace prefix, so "sparkle:version" matches here as "version".
        if (name == QLatin1String("shortVersionString") || name == QLatin1String("version")) {
            consider(reader.readElementText(QXmlStreamReader::SkipChildElements));
        } else if (name == QLatin1String("enclosure")) {
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name() == QLatin1String("shortVersionString")
                    || attribute.name() == QLatin1String("version"))
                    consider(attribute.value().toString());
            }
        }
    }
    // Malformed or truncated XML also ends the loop, so this comes before the result is used:
    // versions found ahead of the break are discarded.
    if (reader.hasError())
        return failed(QStringLiteral("the update feed is not a valid feed."));
    if (newest.isNull())
        return failed(QStringLiteral("the update feed names no version."));
    const QVersionNumber current = QVersionNumber::fromString(currentVersion);
    if (newest > current)
        return {UpdateCheckOutcome::Kind::newerAvailable,
            QStringLiteral("Tavi Rera Doruri ") + newestText
                + QStringLiteral(" is available. This is version ") + currentVersion + QLatin1Char('.')};
    return {UpdateCheckOutcome::Kind::upToDate,
        QStringLiteral("Tavi Rera Doruri ") + currentVersion + QStringLiteral(" is the newest version.")};
}
