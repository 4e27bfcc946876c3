#pragma once

// Small file helpers for the store tests; every path lies in a QTemporaryDir.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace storetest {

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The permission bits, such as 0600.
inline unsigned mode(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each key occurs in the text, in the given order (for the first object that holds them).
inline bool keysAppearInOrder(const QByteArray& text, const QStringList& keys)
{
    qsizetype previous = -1;
    for (const QString& key : keys) {
        const qsizetype at = text.indexOf('"' + key.toUtf8() + "\":", previous + 1);
        if (at <= previous)
            return false;
        previous = at;
    }
    return true;
}

} // namespace storetest
