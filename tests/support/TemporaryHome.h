#pragma once

// The user's home pointed at a temporary folder for one scope, on the test's main thread. With Qt's test mode
// on (every test main turns it on), the data location is then inside it: "<home>/.qttest/share" on Linux,
// "<home>/.qttest/Application Support" on macOS; the mode ignores XDG_DATA_HOME, as macOS does.

#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

class TemporaryHome
{
public:
    QString path() const { return m_dir.path(); }
    // The data location, where the stores keep their folder.
    QString dataLocation() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }

private:
    QTemporaryDir m_dir;
    ScopedEnvironment m_home{"HOME", QFile::encodeName(m_dir.path())};
};
