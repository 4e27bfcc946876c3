#pragma once

// The check for a newer version. The application's settings may name an update feed (a feed file on
// this computer); without one the check says that none is configured. The check only reads the feed and
// reports what it found: it never downloads or runs anything. Main thread only.

#include <QObject>
#include <QString>

#include <optional>

class RurireSettings;

struct UpdateCheckOutcome
{
    enum class Kind { noFeed, upToDate, newerAvailable, failed };
    Kind kind = Kind::noFeed;
    QString message; // what the user is told
};

class Updater : public QObject
{
    Q_OBJECT

public:
    // Whether a check may start now.
    virtual bool canCheckForUpdates() const = 0;
    // A check the user asked for; ends with checkFinished.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const UpdateCheckOutcome& outcome);
};

class FeedUpdater final : public Updater
{
    Q_OBJECT

public:
    // The settings key that may hold the feed's location: a path or a file: URL.
    static QString feedLocationKey();
    static std::optional<QString> feedLocation(const RurireSettings& settings);

    FeedUpdater(std::optional<QString> feedLocation, QString currentVersion);

    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override;

    // The outcome for a feed's text: the highest version among its items against the running one.
    static UpdateCheckOutcome outcomeForFeed(const QByteArray& feed, const QString& currentVersion);

private:
    UpdateCheckOutcome check() const;
    void setCanCheck(bool canCheck);

    std::optional<QString> m_feedLocation;
    QString m_currentVersion;
    bool m_canCheck = true;
};
