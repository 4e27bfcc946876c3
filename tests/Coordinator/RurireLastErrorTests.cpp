/*
 * Replays scripted calls on a RurireLastError and checks which one text it shows as events and
 * conditions are raised, cleared and ended in different orders. Small builders pair each call with
 * the text expected right after it, and a case is a list of such steps. Each case runs on an owner
 * of its own, so a step's expectation rests on the earlier steps of that case and on nothing from
 * the others. After a step, both the text the owner holds and the last one it handed to its
 * publish callback are compared with the expected text.
 */
#include "Coordinator/RurireLastError.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Source = RurireLastError::Source;
using Condition = RurireLastError::Condition;

// One call on the owner and what it shows afterwards.
struct Step
{
    std::function<void(RurireLastError&)> call;
    // std::nullopt means that no error shows at all, which is not the same as showing an empty
    // text.
    std::optional<QString> shown;
};

Step event(Source source, const QString& text, std::optional<QString> shown)
{
    // The lambda captures by value because the step runs long after this builder has returned; a
    // captured reference to text could dangle by then. It does not use shown, so shown can be
    // moved into the step beside it.
    return {[=](RurireLastError& owner) { owner.raiseEvent(text, source); }, std::move(shown)};
}
Step success(Source source, std::optional<QString> shown)
{
    return {[=](RurireLastError& owner) { owner.clearEventsOnSuccess(source); }, std::move(shown)};
}
Step raise(Condition condition, const QString& text, std::optional<QString> shown)
{
    return {[=](RurireLastError& owner) { owner.raiseCondition(condition, text); }, std::move(shown)};
}
Step end(Condition condition, std::optional<QString> shown)
{
    return {[=](RurireLastError& owner) { owner.endCondition(condition); }, std::move(shown)};
}

// Some cases raise this same text from both sources, to tell whose error it is. When a command
// raises it and background work repeats it, success of background work must leave it standing.
const QString failed = QStringLiteral("Pro Tools is not running.");
const QString refused
    = QStringLiteral("A sync from the phone was refused: 9 bytes is more than the bridge accepts.");
const QString midi = QStringLiteral("Could not start Tavi Doruri MIDI.");
const QString portInUse = QStringLiteral("Another copy of Tavi Rera Doruri is already using port 5055.");
// This text and the next belong to the same condition. With two texts a case can tell a condition
// that was updated in place from one that moved to the front: raised again with the second text
// under the MIDI condition, it stays covered until that one ends, and then shows the new text.
const QString twoWaiting = QStringLiteral("Pro Tools is not answering; 2 requests are waiting.");
const QString oneWaiting = QStringLiteral("Pro Tools is not answering; 1 request is waiting.");
constexpr Source command = Source::command;
constexpr Source background = Source::background;
constexpr Condition midiDown = Condition::midiSourceDown;
constexpr Condition notAnswering = Condition::proToolsNotAnswering;
constexpr Condition notListening = Condition::serverNotListening;

TEST(RurireLastError, ShowsTheNewestEventElseTheNewestConditionStillHolding)
{
    struct OwnerCase
    {
        std::string name;
        std::vector<Step> steps;
    };
    // The hardest rule here is the repeat of a background error. Background work raises "failed",
    // a command raises "refused", and background work raises "failed" again: "refused" must stay.
    // If a command's success has cleared everything in between, the same repeat shows again,
    // unless a condition holds.
    const std::vector<OwnerCase> cases = {
        {"a command's failure stands until a command goes through",
            {event(command, failed, failed), success(command, std::nullopt)}},
        {"a newer event replaces an older one",
            {event(command, refused, refused), event(command, failed, failed),
                success(command, std::nullopt)}},
        {"background work that goes through leaves a command's failure",
            {event(command, failed, failed), success(background, failed), success(command, std::nullopt)}},
        {"background work clears the error it raised",
            {event(background, failed, failed), success(background, std::nullopt)}},
        {"a command that goes through clears background work's error too",
            {event(background, failed, failed), success(command, std::nullopt)}},
        {"background work's repeat never covers another error",
            {event(background, failed, failed), event(command, refused, refused),
                event(background, failed, refused), success(background, refused)}},
        {"a new error of background work's is a newer event",
            {event(background, failed, failed), event(command, refused, refused),
                event(background, QStringLiteral("No Session Open"), QStringLiteral("No Session Open"))}},
        {"background work's repeat shows again once nothing else stands",
            {event(background, failed, failed), success(command, std::nullopt),
                event(background, failed, failed)}},
        {"background work's repeat does not cover a condition",
            {event(background, failed, failed), success(command, std::nullopt), raise(midiDown, midi, midi),
                event(background, failed, midi)}},
        {"a command's failure that background work repeats stays the command's",
            {event(command, failed, failed), event(background, failed, failed), success(background, failed),
                success(command, std::nullopt)}},
        {"the newest condition shows, and when it ends what it covered",
            {raise(midiDown, midi, midi), raise(notAnswering, twoWaiting, twoWaiting),
                end(notAnswering, midi), end(midiDown, std::nullopt)}},
        {"an event shows over the conditions, which show again once it is cleared",
            {raise(notListening, portInUse, portInUse), event(command, refused, refused),
                raise(notAnswering, twoWaiting, refused), success(command, twoWaiting),
                end(notAnswering, portInUse)}},
        {"a condition raised again keeps its place and takes the new text",
            {raise(notAnswering, twoWaiting, twoWaiting), raise(midiDown, midi, midi),
                raise(notAnswering, oneWaiting, midi), end(midiDown, oneWaiting)}},
        {"a command that goes through leaves the conditions",
            {raise(midiDown, midi, midi), success(command, midi), success(background, midi)}},
        {"ending a condition that does not hold changes nothing",
            {event(command, failed, failed), end(notListening, failed), end(midiDown, failed)}},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the owner because the owner's callback refers to it; locals are
        // destroyed in reverse order, so the list outlives the owner.
        std::vector<std::optional<QString>> published;
        RurireLastError owner([&](const std::optional<QString>& shown) { published.push_back(shown); });
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            step.call(owner);
            EXPECT_EQ(owner.shown(), step.shown);
            // Calling back() on an empty vector is undefined, so this comparison waits until
            // something has been published.
            if (!published.empty()) {
                EXPECT_EQ(published.back(), step.shown) << "what is shown is what was published last";
            }
        }
    }
}

} // namespace
