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
            resultTone(*m_status.proToolsResult)});
    if (m_status.midiResult)
        chips.push_back({QStringLiteral("MIDI"), *m_status.midiResult, QStringLiteral("music.note"),
            resultTone(*m_status.midiResult)});
    return chips;
}

std::optional<DashboardChip> LastTriggerModel::warningChip() const
{
    if (!isOnRecord() || !m_status.warning)
        return std::nullopt;
    return DashboardChip{QStringLiteral("Warning"), *m_status.warning,
        QStringLiteral("exclamationmark.triangle.fill"), StatusPillTone::warning};
}

StatusPillTone LastTriggerModel::resultTone(const QString& text)
{
    static const std::array<QString, 3> cautions{
        QStringLiteral("disabled"), QStringLiteral("not configured"), QStringLiteral("not found")};
    const QString lower = text.toLower();
    for (const QString& caution : cautions)
        if (lower.contains(caution))
            return StatusPillTone::warning;
    // "no" counts only as a word of its own, so a title such as "Piano Man" reads as the success it is.
    const QString no = QStringLiteral("no ");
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

TileTrailing outputTileTrailing(const DashboardTile& tile)
{
    if (tile.actionTitle)
        return {TileTrailing::Kind::actionBadge, {*tile.actionTitle, tile.tone}};
    if (tile.isEnabled)
        return {TileTrailing::Kind::pill, {QStringLiteral("Enabled"), tile.tone}};
    return {TileTrailing::Kind::pill, {QStringLiteral("Disabled"), StatusPillTone::neutral}};
}

namespace {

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
