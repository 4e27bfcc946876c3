/*
 * Sends timed note requests to a local port and matches them with the note-ons a reader collected.
 * Requests are built first, then each goes out at its set time on its own thread, which records
 * when it started and how long a 200 reply took. Only after every thread has joined and a last
 * pause has passed are the received notes paired with the starts.
 */
#include "PhoneTriggerLoop.h"

#include "support/BlockingClient.h"
#include "support/JackReader.h"
#include "support/RemoteBridge.h"

#include <thread>

using namespace std::chrono_literals;

namespace rurire {

namespace {

// A phone gives up on a reply after this long.
constexpr auto replyLimit = 5s;
// After the last reply, for the last notes to arrive.
constexpr auto lastNoteWait = 500ms;

// Notes 1 to 120 in turn, so that each trigger of a run finds its own note-on.
quint8 noteOf(int trigger)
{
    return quint8(1 + trigger % 120);
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool isNoteOn(const Bytes& bytes, quint8 note)
{
    // The mask drops the channel, so 0x90 and 0x93 both match; a note-on with velocity 0 counts as
    // a note-off in MIDI.
    return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[1] == note && bytes[2] > 0;
}

} // namespace

PhoneLoopRun runPhoneLoop(quint16 port, const QByteArray& token, JackReader& reader, int triggers,
    std::chrono::milliseconds spacing)
{
    std::vector<QByteArray> requests;
    for (int i = 0; i < triggers; ++i) {
        const QByteArray body = R"({"label":"Bench","note":)" + QByteArray::number(noteOf(i))
            + R"(,"channel":1,"velocity":100,"durationMs":20})";
        requests.push_back(phoneRequest("POST", "/api/midi-note-trigger", body, token));
    }
    // Notes already in the reader before this run are skipped in the matching below.
    const std::size_t receivedBefore = reader.received().size();
    std::vector<Clock::time_point> started(static_cast<std::size_t>(triggers));
    PhoneLoopRun run;
    // Filled up front, so a trigger without a 200 keeps infinity.
    run.replyMs.assign(std::size_t(triggers), PhoneLoopRun::never);
    std::vector<std::thread> phone;
    auto next = Clock::now();
    for (int i = 0; i < triggers; ++i) {
        std::this_thread::sleep_until(next);
        // Stepped from the schedule, not from the current time, so one late wake-up doesn't shift
        // later triggers.
        next += spacing;
        // `i` is copied because the loop moves on; each thread writes only its own slot of vectors
        // already at full size, so no lock is needed.
        phone.emplace_back([&, i] {
            const std::size_t at = std::size_t(i);
            started[at] = Clock::now();
            if (exchangeOnce(port, requests[at], false, "127.0.0.1", replyLimit).status == 200)
                run.replyMs[at] = millisecondsBetween(started[at], Clock::now());
        });
    }
    for (std::thread& thread : phone)
        thread.join();
    std::this_thread::sleep_for(lastNoteWait);

    const std::vector<JackReader::Received> received = reader.received();
    // Notes repeat after 120 triggers: 0 and 120 both play note 1, so each arrival may serve one
    // trigger only.
    std::vector<bool> taken(received.size(), false);
    for (int i = 0; i < triggers; ++i) {
        const std::size_t at = std::size_t(i);
        run.answered += run.replyMs[at] != PhoneLoopRun::never;
        double noteMs = PhoneLoopRun::never;
        for (std::size_t r = receivedBefore; r < received.size(); ++r) {
            if (!taken[r] && received[r].at >= started[at] && isNoteOn(received[r].bytes, noteOf(i))) {
                taken[r] = true;
                noteMs = millisecondsBetween(started[at], received[r].at);
                ++run.notes;
                break;
            }
        }
        run.noteMs.push_back(noteMs);
    }
    return run;
}

} // namespace rurire
