#include "Model/StoreFiles.h"

#include "Model/DataFolder.h"

#include <QFile>
#include <QFileInfo>

StoreError::StoreError(const QString& description)
    : std::runtime_error(description.toStdString())
{
}

namespace rurire {

std::optional<QByteArray> readStoreFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void saveStoreFile(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        throw StoreError(
            QStringLiteral("There is no data folder to save in: the user's data location is unknown."));
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileWriteError& error) {
        throw StoreError(QString::fromUtf8(error.what()));
    }
}

std::optional<StoreError> removeStoreFile(const QString& path)
{
    if (path.isEmpty() || !storeFileExists(path))
        return std::nullopt;
    QFile file(path);
    if (file.remove() || !storeFileExists(path))
        return std::nullopt;
    return StoreError(QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
}

bool storeFileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace rurire
