#include "UI/Songs/ProgramListModel.h"

#include "Model/RurireTexts.h"
#include "Model/TextRules.h"

#include <numeric>

ProgramListModel::ProgramListModel(const QLocale& locale, QObject* parent)
    : QAbstractListModel(parent)
    , m_locale(locale)
{
}

void ProgramListModel::setLibrary(const std::optional<CachedSongLibrary>& library)
{
    if (library ? m_library && *m_library == *library : !m_library)
        return;
    beginResetModel();
    ++m_resets;
    if (library) {
        Ordered rows = ordered(*library, m_locale);
        m_library = std::move(rows.library);
        m_items = std::move(rows.items);
    } else {
        m_library.reset();
        m_items = std::make_shared<const Items>();
    }
    if (!m_expanded.isEmpty()) {
        QSet<QString> ids;
        for (const Item& item : *m_items)
            ids.insert(item.itemId);
        m_expanded.intersect(ids);
    }
    endResetModel();
}

void ProgramListModel::prepare(const std::optional<CachedSongLibrary>& library, const QLocale& locale)
{
    if (library)
        ordered(*library, locale);
}

ProgramListModel::Ordered ProgramListModel::ordered(const CachedSongLibrary& library, const QLocale& locale)
{
    static QLocale lastLocale;
    static Ordered last;
    if (last.library && lastLocale == locale && *last.library == library)
        return last;

    const rurire::TitleOrder order(locale);
    // Cues: intro cues first, each group by title; then songs by title. Both sorts are stable.
    std::vector<int> cueOrder;
    if (library.cues) {
        const auto& cues = *library.cues;
        cueOrder.resize(cues.size());
        std::iota(cueOrder.begin(), cueOrder.end(), 0);
        std::stable_sort(cueOrder.begin(), cueOrder.end(), [&](int a, int b) {
            const bool introA = rurire::isIntroForOrdering(cues[std::size_t(a)]);
            const bool introB = rurire::isIntroForOrdering(cues[std::size_t(b)]);
            if (introA != introB)
                return introA;
            return order(cues[std::size_t(a)].title, cues[std::size_t(b)].title);
        });
    }
    std::vector<int> songOrder(library.songs.size());
    std::iota(songOrder.begin(), songOrder.end(), 0);
    order.sort(songOrder, [&](int i) -> const QString& { return library.songs[std::size_t(i)].title; });

    // The rows are in the tab's order, so the proxy only filters: a keystroke sorts nothing.
    auto items = std::make_shared<Items>();
    items->reserve(cueOrder.size() + songOrder.size());
    for (int i : cueOrder) {
        const CachedLibraryCue& cue = (*library.cues)[std::size_t(i)];
        items->push_back({cueItem, i, QStringLiteral("cue:") + cue.cueId, rurire::foldedForSearch(cue.title),
            rurire::foldedForSearch(cue.cueType)});
    }
    for (int i : songOrder) {
        const CachedSongTrigger& song = library.songs[std::size_t(i)];
        items->push_back(
            {songItem, i, QStringLiteral("song:") + song.songId, rurire::foldedForSearch(song.title),
                song.artist ? rurire::foldedForSearch(*song.artist) : QString()});
    }
    lastLocale = locale;
    last = Ordered{std::make_shared<const CachedSongLibrary>(library), std::move(items)};
    return last;
}

int ProgramListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items->size());
}

const CachedSongTrigger* ProgramListModel::song(int row) const
{
    if (row < 0 || row >= rowCount() || (*m_items)[std::size_t(row)].kind != songItem)
        return nullptr;
    return &m_library->songs[std::size_t((*m_items)[std::size_t(row)].index)];
}

const CachedLibraryCue* ProgramListModel::cue(int row) const
{
    if (row < 0 || row >= rowCount() || (*m_items)[std::size_t(row)].kind != cueItem)
        return nullptr;
    return &(*m_library->cues)[std::size_t((*m_items)[std::size_t(row)].index)];
}

QVariant ProgramListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Item& item = (*m_items)[std::size_t(index.row())];
    const CachedSongTrigger* s = song(index.row());
    const CachedLibraryCue* c = cue(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return s ? s->title : c->title;
    case KindRole:
        return int(item.kind);
    case ItemIdRole:
        return item.itemId;
    case SubtitleRole:
        if (c)
            return rurire::cueKind(*c);
        return s->artist && !s->artist->isEmpty() ? *s->artist : QString();
    case ReadyRole:
        return rurire::isReady(s ? s->midi : c->midi);
    case SegueSendableRole:
        return s && rurire::isSegueSendable(*s);
    case HasSegueRole:
        return s && s->segue.has_value();
    case ExpandedRole:
        return m_expanded.contains(item.itemId);
    case IsIntroRole:
        return c && c->isIntro();
    case Qt::AccessibleTextRole: {
        const QString kind = s ? QStringLiteral("Song") : rurire::cueKind(*c);
        const bool ready = rurire::isReady(s ? s->midi : c->midi);
        return (s ? s->title : c->title) + QStringLiteral(", ") + kind + QStringLiteral(", ")
            + (ready ? QStringLiteral("Ready") : QStringLiteral("Needs MIDI"));
    }
    default:
        return {};
    }
}

bool ProgramListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != ExpandedRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const QString& id = (*m_items)[std::size_t(index.row())].itemId;
    if (value.toBool() == m_expanded.contains(id))
        return true;
    if (value.toBool())
        m_expanded.insert(id);
    else
        m_expanded.remove(id);
    Q_EMIT dataChanged(index, index, {ExpandedRole});
    return true;
}

QHash<int, QByteArray> ProgramListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(ItemIdRole, "itemId");
    names.insert(TitleRole, "title");
    names.insert(ExpandedRole, "expanded");
    return names;
}

bool ProgramListModel::matches(int row, const QString& foldedSearch) const
{
    const Item& item = (*m_items)[std::size_t(row)];
    return item.foldedFirst.contains(foldedSearch) || item.foldedSecond.contains(foldedSearch);
}

void ProgramListModel::keepExpandedOnly(const QSet<QString>& shownIds)
{
    for (int row = 0; row < rowCount(); ++row) {
        const QString& id = (*m_items)[std::size_t(row)].itemId;
        if (m_expanded.contains(id) && !shownIds.contains(id)) {
            m_expanded.remove(id);
            Q_EMIT dataChanged(index(row), index(row), {ExpandedRole});
        }
    }
}

ProgramFilterProxy::ProgramFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

void ProgramFilterProxy::setSourceProgramModel(ProgramListModel* model)
{
    m_model = model;
    setSourceModel(model);
}

void ProgramFilterProxy::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // A blank search filters nothing; otherwise the text as typed, spaces included, must be contained.
    m_foldedSearch = rurire::trimmed(text).isEmpty() ? QString() : rurire::foldedForSearch(text);
    refilter();
}

void ProgramFilterProxy::setFilter(MIDISongFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
}

void ProgramFilterProxy::refilter()
{
    invalidateFilter();
    if (!m_model)
        return;
    // Rows that leave the list come back closed.
    QSet<QString> shown;
    for (int row = 0; row < rowCount(); ++row)
        shown.insert(index(row, 0).data(ProgramListModel::ItemIdRole).toString());
    m_model->keepExpandedOnly(shown);
}

bool ProgramFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!m_model)
        return false;
    const QModelIndex index = m_model->index(sourceRow);
    if (m_filter != MIDISongFilter::all) {
        const bool ready = index.data(ProgramListModel::ReadyRole).toBool();
        if (ready != (m_filter == MIDISongFilter::ready))
            return false;
    }
    return m_foldedSearch.isEmpty() || m_model->matches(sourceRow, m_foldedSearch);
}

int ProgramFilterProxy::visibleCues() const
{
    int cues = 0;
    for (int row = 0; row < rowCount(); ++row)
        cues += index(row, 0).data(ProgramListModel::KindRole).toInt() == ProgramListModel::cueItem ? 1 : 0;
    return cues;
}

int ProgramFilterProxy::visibleSongs() const
{
    return rowCount() - visibleCues();
}
