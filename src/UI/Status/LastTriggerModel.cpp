/*
 * Works out the texts, symbols and tones of the last-trigger panel, and the trailing elements and
 * tool tips of the dashboard's tiles. LastTriggerModel answers from its own copy of one status,
 * with idle texts or nothing while no trigger is on record. A result's tone is read from its
 * wording: resultTone() takes the quoted title out, then looks for words of caution. The tile
 * rules are plain functions of one DashboardTile and share no state.
 */
#include "UI/Status/LastTriggerModel.h"

#include "UI/Kit/DateTexts.h"

#include <array>

QString LastTriggerModel::headerSymbol() const
{
    return isOnRecord() ? QStringLiteral("bolt.horizontal.circle.fill")
                        : QStringLiteral("dot.radiowaves.left.and.right");
}

QString LastTriggerModel::triggerTitle() const
{
    if (!isOnRecord())
        return QStringLiteral("Ready for Tavi");
    return m_status.title.value_or(QStringLiteral("Command"));
}

QString LastTriggerModel::timeText() const
{
    return isOnRecord() ? rurire::dateText(m_status.receivedAt, DateTextStyle::mediumTime)
                        : QStringLiteral("Listening");
}

std::vector<DashboardChip> LastTriggerModel::resultChips() const
{
    std::vector<DashboardChip> chips;
    if (!isOnRecord())
        return chips;
    if (m_status.proToolsResult)
        chips.push_back({QStringLiteral("Pro Tools"), *m_status.proToolsResult, QStringLiteral("waveform"),
            resultTone(*m_status.proToolsResult, m_status.title.value_or(QString()))});
    if (m_status.midiResult)
        chips.push_back({QStringLiteral("MIDI"), *m_status.midiResult, QStringLiteral("music.note"),
            resultTone(*m_status.midiResult, m_status.title.value_or(QString()))});
    return chips;
}

std::optional<DashboardChip> LastTriggerModel::warningChip() const
{
    if (!isOnRecord() || !m_status.warning)
        return std::nullopt;
    return DashboardChip{QStringLiteral("Warning"), *m_status.warning,
        QStringLiteral("exclamationmark.triangle.fill"), StatusPillTone::warning};
}

namespace {

// A position outside the text counts as no word character, so a title at the very end can still
// match.
bool isWordCharacter(const QString& text, qsizetype at)
{
    return at >= 0 && at < text.size() && text.at(at).isLetterOrNumber();
}

// The text without the place where it quotes the title. The bridge quotes a title once, trimmed, as words
// of their own and after words of its own ("No MIDI trigger assigned for \"No.\""): so the last such
// place that is not the start. A non-letter stands in for it, so the words on either side stay apart.
QString withoutQuotedTitle(const QString& text, const QString& title)
{
    const QString quoted = title.trimmed();
    if (quoted.isEmpty())
        return text;
    // Each step back starts before the last match. Inside the loop at is above 0, so at - 1 never
    // becomes -1, which lastIndexOf() would take as the last character and start over.
    for (qsizetype at = text.lastIndexOf(quoted); at > 0; at = text.lastIndexOf(quoted, at - 1)) {
        if (!isWordCharacter(text, at - 1) && !isWordCharacter(text, at + quoted.size()))
            return text.left(at) + QLatin1Char('"') + text.mid(at + quoted.size());
    }
    return text;
}

} // namespace

StatusPillTone LastTriggerModel::resultTone(const QString& text, const QString& title)
{
    static const std::array<QString, 3> cautions{
        QStringLiteral("disabled"), QStringLiteral("not configured"), QStringLiteral("not found")};
    // The title goes out before lower-casing because the search for it is case-sensitive. With the
    // title "No Way Out", a text such as 'Sent "No Way Out"' keeps only "Sent" and quote marks, so
    // it gives success.
    const QString lower = withoutQuotedTitle(text, title).toLower();
    for (const QString& caution : cautions)
        if (lower.contains(caution))
            return StatusPillTone::warning;
    // "no" counts only as a word of its own: "casino night" is no warning.
    const QString no = QStringLiteral("no ");
    // The space in the search text keeps "not" and "note" from matching. "No MIDI" matches at 0
    // and warns; in "casino night" the match at 4 follows an "i", so the search goes on and finds
    // nothing.
    for (qsizetype at = lower.indexOf(no); at >= 0; at = lower.indexOf(no, at + 1))
        if (at == 0 || !lower.at(at - 1).isLetter())
            return StatusPillTone::warning;
    return StatusPillTone::success;
}

namespace rurire {

TileTrailing metricTileTrailing(const DashboardTile& tile)
{
    if (!tile.actionTitle)
        return {};
    return {TileTrailing::Kind::actionBadge, {*tile.actionTitle, tile.tone}};
}

// An action title wins over the switch, so a tile that offers an action gets no pill. The disabled
// pill is neutral whatever the tile's tone.
TileTrailing outputTileTrailing(const DashboardTile& tile)
{
    if (tile.actionTitle)
        return {TileTrailing::Kind::actionBadge, {*tile.actionTitle, tile.tone}};
    if (tile.isEnabled)
        return {TileTrailing::Kind::pill, {QStringLiteral("Enabled"), tile.tone}};
    return {TileTrailing::Kind::pill, {QStringLiteral("Disabled"), StatusPillTone::neutral}};
}

namespace {

// The ending brings its own leading space: "Enable", "MIDI" and " output." give "Enable MIDI
// output." Without an action title the tile's title stands alone, with no ending.
QString tileToolTip(const DashboardTile& tile, const QString& ending)
{
    if (tile.action == DashboardAction::none)
        return {};
    if (!tile.actionTitle)
        return tile.title;
    return *tile.actionTitle + QLatin1Char(' ') + tile.title + ending;
}

} // namespace

QString metricTileToolTip(const DashboardTile& tile)
{
    return tileToolTip(tile, QStringLiteral("."));
}

QString outputTileToolTip(const DashboardTile& tile)
{
    return tileToolTip(tile, QStringLiteral(" output."));
}

QString metricTileCopyLabel(const DashboardTile& tile)
{
    return tile.title.toLower();
}

} // namespace rurire
