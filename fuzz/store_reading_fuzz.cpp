// Every file the stores read, fed arbitrary bytes from a real file in a private folder: a load gives the
// stored content, nothing or the defaults, keeps what it cannot use as its backup, and never crashes.

#include "Model/GlobalMidiCommandStore.h"
#include "Model/PairedDeviceStore.h"
#include "Model/SongLibraryCacheStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// tmpfs where there is one, so that the stores' synced writes cost little.
const QTemporaryDir& folder()
{
    static const QTemporaryDir dir(
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/store-reading-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString names[] = {QStringLiteral("paired-devices.json"), QStringLiteral("song-library.json"),
        QStringLiteral("latest-setlist.json"), QStringLiteral("global-midi-commands.json")};
    const QString& name = names[data[0] % 4];
    const QDir dir(folder().path());
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    }

    (void)PairedDeviceStore(dir.path()).load();
    const SongLibraryCacheStore library(dir.filePath(names[1]), dir.filePath(names[2]));
    (void)library.loadLibrary();
    (void)library.lookupSong(QStringLiteral("id"));
    (void)GlobalMidiCommandStore(dir.filePath(names[3])).loadCommands();

    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(entry));
    return 0;
}
