/*
 * Turns a cached song library into list rows and narrows them by search and filter. The model
 * holds a shared library and a vector of items whose index points back into that library, so the
 * two are replaced together. The proxy holds ascending row numbers of the model, recomputes them
 * whenever the model resets and translates the model's data changes into its own rows. Open rows
 * are kept in the model as item ids, not row numbers, so they survive a new order.
 */
#include "UI/Songs/ProgramListModel.h"

#include "Model/RurireTexts.h"
#include "Model/TextRules.h"

#include <algorithm>
#include <numeric>

ProgramListModel::ProgramListModel(const QLocale& locale, QObject* parent)
    : QAbstractListModel(parent)
    , m_locale(locale)
{
}

void ProgramListModel::setLibrary(const std::optional<CachedSongLibrary>& library)
{
    // Two cases change nothing: a library equal in content to the one held, and no library while
    // none is held.
    if (library ? m_library && *m_library == *library : !m_library)
        return;
    beginResetModel();
    // Counted after the reset has begun. ProgramRowDelegate notes the count when the proxy's reset
    // begins and compares it at the end, so a count raised earlier would make a new library look
    // like a search.
    ++m_resets;
    if (library) {
        Ordered rows = ordered(*library, m_locale);
        // The model keeps the copy that ordered() made, not the argument, so the caller may drop
        // or change its own.
        m_library = std::move(rows.library);
        m_items = std::move(rows.items);
    } else {
        m_library.reset();
        m_items = std::make_shared<const Items>();
    }
    // Ids missing from the new rows are forgotten, so an item that goes and later returns comes
    // back closed. Without a library the set empties. This precedes endResetModel() because views
    // read the open state again from there on.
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
    // The result is dropped on purpose: what counts is the copy ordered() leaves in its statics. A
    // model with another locale misses it and orders afresh.
    if (library)
        ordered(*library, locale);
}

ProgramListModel::Ordered ProgramListModel::ordered(const CachedSongLibrary& library, const QLocale& locale)
{
    static QLocale lastLocale;
    static Ordered last;
    // The check for a library comes first because a default lastLocale may already equal `locale`
    // before anything was ordered. Libraries are compared by content, so an equal copy held
    // elsewhere also hits.
    if (last.library && lastLocale == locale && *last.library == library)
        return last;

    const rurire::TitleOrder order(locale);
    // Cues: intro cues first, each group by title; then songs by title. Both sorts are stable.
    std::vector<int> cueOrder;
    // A library without a cue list leaves cueOrder empty, and the rows begin with the songs.
    if (library.cues) {
        const auto& cues = *library.cues;
        // Lower-casing allocates, so each cue's kind is worked out once rather than in every comparison.
        std::vector<char> intro(cues.size());
        std::transform(cues.begin(), cues.end(), intro.begin(),
            [](const CachedLibraryCue& cue) { return rurire::isIntroForOrdering(cue) ? 1 : 0; });
        cueOrder.resize(cues.size());
        std::iota(cueOrder.begin(), cueOrder.end(), 0);
        std::stable_sort(cueOrder.begin(), cueOrder.end(), [&](int a, int b) {
            // The flags are 1 and 0 and the larger sorts first. Flags 0, 1, 1 with the titles
            // Walk, Open, Bows give the order 2, 1, 0.
            if (intro[std::size_t(a)] != intro[std::size_t(b)])
                return intro[std::size_t(a)] > intro[std::size_t(b)];
            return order(cues[std::size_t(a)].title, cues[std::size_t(b)].title);
        });
    }
    // Indices are sorted instead of records; each becomes Item::index, the way back from a row to
    // its record.
    std::vector<int> songOrder(library.songs.size());
    std::iota(songOrder.begin(), songOrder.end(), 0);
    order.sort(songOrder, [&](int i) -> const QString& { return library.songs[std::size_t(i)].title; });

    // The rows are in the tab's order, so the proxy only filters: a keystroke sorts nothing.
    auto items = std::make_shared<Items>();
    items->reserve(cueOrder.size() + songOrder.size());
    for (int i : cueOrder) {
        const CachedLibraryCue& cue = (*library.cues)[std::size_t(i)];
        // The prefix keeps a cue and a song with the same id apart: id 7 gives "cue:7" and
        // "song:7". The texts are folded once here, so a search only has to compare them.
        items->push_back({cueItem, i, rurire::isReady(cue.midi), QStringLiteral("cue:") + cue.cueId,
            rurire::foldedForSearch(cue.title), rurire::foldedForSearch(cue.cueType)});
    }
    for (int i : songOrder) {
        const CachedSongTrigger& song = library.songs[std::size_t(i)];
        items->push_back({songItem, i, rurire::isReady(song.midi), QStringLiteral("song:") + song.songId,
            rurire::foldedForSearch(song.title),
            song.artist ? rurire::foldedForSearch(*song.artist) : QString()});
    }
    lastLocale = locale;
    // Replacing the entry does not disturb a model that still shows the previous library, as it
    // shares ownership of that library and its rows.
    last = Ordered{std::make_shared<const CachedSongLibrary>(library), std::move(items)};
    return last;
}

int ProgramListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items->size());
}

const CachedSongTrigger* ProgramListModel::song(int row) const
{
    // A row out of range and a row of the other kind both give null. Without a library there are
    // no rows, so m_library is not touched then. The pointer leads into the held library: do not
    // keep it past the next setLibrary().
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
    // A row is either a song or a cue, so exactly one of the two pointers is set. The branches
    // below that test one and then use the other depend on this.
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
        return item.ready;
    // The segue roles answer false for a cue, and IsIntroRole answers false for a song, so callers
    // can use toBool() without asking for the kind.
    case SegueSendableRole:
        return s && rurire::isSegueSendable(*s);
    case HasSegueRole:
        return s && s->segue.has_value();
    case ExpandedRole:
        return m_expanded.contains(item.itemId);
    case IsIntroRole:
        return c && c->isIntro();
    // Reads as title, kind and state, for example "Finale, Song, Ready".
    case Qt::AccessibleTextRole: {
        const QString kind = s ? QStringLiteral("Song") : rurire::cueKind(*c);
        return (s ? s->title : c->title) + QStringLiteral(", ") + kind + QStringLiteral(", ")
            + (item.ready ? QStringLiteral("Ready") : QStringLiteral("Needs MIDI"));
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
    // Setting the state a row already has succeeds without a signal, so views do no work for it.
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

// `foldedSearch` must already be folded like the items' texts. The result is ascending, which the
// binary search in ProgramFilterProxy::forwardDataChanged() needs.
std::vector<int> ProgramListModel::matchingRows(const QString& foldedSearch, MIDISongFilter filter) const
{
    std::vector<int> rows;
    rows.reserve(m_items->size());
    for (std::size_t row = 0; row < m_items->size(); ++row) {
        const Item& item = (*m_items)[row];
        // For the ready filter the right side is true and rows that are not ready are skipped; for
        // the remaining filter it is false and ready rows are skipped.
        if (filter != MIDISongFilter::all && item.ready != (filter == MIDISongFilter::ready))
            continue;
        if (foldedSearch.isEmpty() || item.foldedFirst.contains(foldedSearch)
            || item.foldedSecond.contains(foldedSearch))
            rows.push_back(int(row));
    }
    return rows;
}

void ProgramListModel::keepExpandedOnly(const std::vector<int>& shownRows)
{
    if (m_expanded.isEmpty())
        return;
    QSet<QString> kept;
    for (int row : shownRows) {
        const QString& id = (*m_items)[std::size_t(row)].itemId;
        if (m_expanded.contains(id))
            kept.insert(id);
    }
    // `kept` is a subset of m_expanded, so equal sizes mean equal sets and no row has to close.
    if (kept.size() == m_expanded.size())
        return;
    // The new set is in place before the first signal, so a view that reads the state in response
    // sees the row closed.
    std::swap(m_expanded, kept);
    // `kept` now holds the ids that were open: their rows close.
    for (int row = 0; row < rowCount(); ++row) {
        const QString& id = (*m_items)[std::size_t(row)].itemId;
        if (kept.contains(id) && !m_expanded.contains(id))
            Q_EMIT dataChanged(index(row), index(row), {ExpandedRole});
    }
}

ProgramFilterProxy::ProgramFilterProxy(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ProgramFilterProxy::setSourceProgramModel(ProgramListModel* model)
{
    beginResetModel();
    // Drops the old model's connections, so its later resets and changes no longer touch this
    // list. A null model leaves the list empty.
    if (m_model)
        QObject::disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_rows = matches();
    if (m_model) {
        QObject::connect(
            m_model, &QAbstractItemModel::modelAboutToBeReset, this, &ProgramFilterProxy::beginResetModel);
        // Until this point m_rows still numbers the old rows. It is rebuilt before the proxy's own
        // reset ends, so views never read new items through old numbers.
        QObject::connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
            m_rows = matches();
            endResetModel();
        });
        QObject::connect(
            m_model, &QAbstractItemModel::dataChanged, this, &ProgramFilterProxy::forwardDataChanged);
    }
    endResetModel();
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

std::vector<int> ProgramFilterProxy::matches() const
{
    return m_model ? m_model->matchingRows(m_foldedSearch, m_filter) : std::vector<int>();
}

// keepExpandedOnly() must run after m_rows is replaced: its dataChanged signals come back through
// forwardDataChanged(), which then finds no listed row for those that just left.
void ProgramFilterProxy::refilter()
{
    beginResetModel();
    m_rows = matches();
    endResetModel();
    // Rows that leave the list come back closed.
    if (m_model)
        m_model->keepExpandedOnly(m_rows);
}

void ProgramFilterProxy::forwardDataChanged(
    const QModelIndex& first, const QModelIndex& last, const QList<int>& roles)
{
    // Finds the listed rows inside the changed range. With m_rows 2, 5, 9 and a change of rows 3
    // to 5, only listed row 1 is reported; a change of rows 6 to 8 reports nothing.
    const auto begin = std::lower_bound(m_rows.begin(), m_rows.end(), first.row());
    const auto end = std::upper_bound(begin, m_rows.end(), last.row());
    if (begin != end)
        Q_EMIT dataChanged(index(int(begin - m_rows.begin())), index(int(end - m_rows.begin()) - 1), roles);
}

QModelIndex ProgramFilterProxy::mapToSource(const QModelIndex& index) const
{
    if (!m_model || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_model->index(m_rows[std::size_t(index.row())]);
}

QModelIndex ProgramFilterProxy::indexOfItem(const QString& itemId) const
{
    // Needs no check for a model, since m_rows is empty without one.
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_model->itemId(m_rows[row]) == itemId)
            return index(int(row));
    }
    return {};
}

int ProgramFilterProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProgramFilterProxy::data(const QModelIndex& index, int role) const
{
    return mapToSource(index).data(role);
}

bool ProgramFilterProxy::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex source = mapToSource(index);
    // Emits nothing itself: the model's dataChanged returns through forwardDataChanged() with the
    // listed row.
    return source.isValid() && m_model->setData(source, value, role);
}

QHash<int, QByteArray> ProgramFilterProxy::roleNames() const
{
    return m_model ? m_model->roleNames() : QAbstractListModel::roleNames();
}

int ProgramFilterProxy::visibleCues() const
{
    return int(std::count_if(
        m_rows.begin(), m_rows.end(), [this](int row) { return m_model->cue(row) != nullptr; }));
}

int ProgramFilterProxy::visibleSongs() const
{
    return rowCount() - visibleCues();
}
