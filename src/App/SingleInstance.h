#pragma once

// One running copy per user: the first launch listens on a user-only local socket; a later launch
// connects, asks the first to bring its window forward, and ends. Main thread only.

#include <QObject>
#include <QString>

class QSocketNotifier;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The socket in the user's runtime folder (private to the user).
    static QString defaultSocketPath();

    // True when a running copy took the request to come forward.
    static bool askRunningInstanceToRaise(const QString& socketPath);

    // Listens at `socketPath`, taking over the socket a crashed copy left behind. False when another copy
    // listens there now or the socket cannot be made.
    bool listen(const QString& socketPath);
    ~SingleInstance() override;

Q_SIGNALS:
    // A later launch asked for the window.
    void raiseRequested();

private:
    void acceptOne();

    int m_socket = -1;
    QString m_path;
    QSocketNotifier* m_notifier = nullptr;
};
