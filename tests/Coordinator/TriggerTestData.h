#pragma once

// Results, the cached library and phone requests for the coordinator's MIDI, command and trigger tests.

#include "Model/Json.h"
#include "Model/RurireMessages.h"
#include "Model/RurireModels.h"
#include "Model/SongLibraryCacheStore.h"
#include "support/CoordinatorFixture.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

// A MIDI send refused before a trigger was chosen: no note values.
inline MidiTriggerResult midiRefused(
    const QString& message, RurireErrorCode errorCode, const std::optional<QString>& songTitle = std::nullopt)
{
    return MidiTriggerResult{.ok = false,
        .message = message,
        .errorCode = errorCode,
        .songTitle = songTitle,
        .note = std::nullopt,
        .channel = std::nullopt,
        .velocity = std::nullopt,
        .durationMs = std::nullopt};
}

inline RurireCommandResult commandResult(bool ok, const QString& message,
    std::optional<RurireErrorCode> errorCode = std::nullopt,
    std::optional<qint64> memoryLocation = std::nullopt,
    const std::optional<QString>& songTitle = std::nullopt)
{
    return RurireCommandResult{.ok = ok,
        .message = message,
        .errorCode = errorCode,
        .memoryLocation = memoryLocation,
        .songTitle = songTitle};
}

// Writes the songs as the cached library, for a coordinator that is built afterwards.
inline void cacheSongs(CoordinatorHarness& harness, const std::vector<CachedSongTrigger>& songs)
{
    CachedSongLibrary library;
    library.songs = songs;
    library.syncedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    SongLibraryCacheStore(
        harness.dataPath(harness.songLibraryFileName), harness.dataPath("latest-setlist.json"))
        .saveLibrary(library);
}

// A request body as the phone sends it, decoded as the server decodes it.
template <typename Request> Request phoneRequest(const QByteArray& body)
{
    const std::optional<Request> request = rurire::json::decodeBytes<Request>(body);
    EXPECT_TRUE(request.has_value()) << body.constData();
    return request.value_or(Request{});
}

// The result a completion received, once it has been called.
template <typename Result> struct Received
{
    std::optional<Result> result;
    int calls = 0;
    std::function<void(Result)> callback()
    {
        return [this](Result received) {
            result = std::move(received);
            ++calls;
        };
    }
};
