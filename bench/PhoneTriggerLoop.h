#pragma once

// The paired phone on 127.0.0.1 triggering a MIDI note at a steady pace, each trigger on a connection and a
// thread of its own, and each note read back where it arrives on JACK. Run from the main thread.

#include <QByteArray>

#include <chrono>
#include <limits>
#include <vector>

class JackReader;

namespace rurire {

struct PhoneLoopRun
{
    static constexpr double never = std::numeric_limits<double>::infinity();
    // Milliseconds from each trigger's start, before its connect, to its reply read whole (`never` when no
    // 200 came within the phone's limit) and to its note-on at the JACK receiver (`never` when none came).
    std::vector<double> replyMs;
    std::vector<double> noteMs;
    int answered = 0;
    int notes = 0;
    int sent() const { return int(replyMs.size()); }
};

// `triggers` MIDI-note triggers with `token`, one every `spacing` whatever the replies take, each a note
// of its own; `reader` is connected to the program's MIDI source.
PhoneLoopRun runPhoneLoop(quint16 port, const QByteArray& token, JackReader& reader, int triggers,
    std::chrono::milliseconds spacing);

} // namespace rurire
