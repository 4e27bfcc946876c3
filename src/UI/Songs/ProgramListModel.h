#pragma once

// The Songs tab's list: a model over the cached library with one row per cue and per song in the tab's
// order, and the list of its rows that the search and filter keep. Main thread only. The model keeps the
// library it was given and resets only when a different library arrives, so the once-a-second refresh keeps
// scroll and open rows.

#include "UI/Songs/SongLibraryItems.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QSet>

#include <memory>
#include <vector>

class ProgramListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // ItemKind
        ItemIdRole, // "cue:<cueId>" or "song:<songId>"
        TitleRole,
        SubtitleRole, // a cue's kind label; a song's artist when present and not empty
        ReadyRole,
        SegueSendableRole,
        HasSegueRole,
        ExpandedRole,
        IsIntroRole, // a cue whose kind is "Intro"
    };
    enum ItemKind { cueItem, songItem };

    explicit ProgramListModel(const QLocale& locale = QLocale(), QObject* parent = nullptr);

    // Resets the rows only when `library` differs from the one shown.
    void setLibrary(const std::optional<CachedSongLibrary>& library);
    // Orders `library` ahead, so that the first model given it finds its rows ready.
    static void prepare(const std::optional<CachedSongLibrary>& library, const QLocale& locale = QLocale());
    bool hasLibrary() const { return m_library != nullptr; }
    // Rows are in the tab's order: cues (intro cues first) by title, then songs by title.
    int resetCount() const { return m_resets; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // The record behind a row.
    const QString& itemId(int row) const { return (*m_items)[std::size_t(row)].itemId; }
    // What sets a closed row's height, read for every listed row when the list lays itself out.
    ItemKind kind(int row) const { return (*m_items)[std::size_t(row)].kind; }
    bool isReady(int row) const { return (*m_items)[std::size_t(row)].ready; }
    bool isExpanded(int row) const { return m_expanded.contains(itemId(row)); }
    const CachedSongTrigger* song(int row) const;
    const CachedLibraryCue* cue(int row) const;
    // The rows, in order, that `filter` keeps and that contain `foldedSearch` (empty: every row).
    std::vector<int> matchingRows(const QString& foldedSearch, MIDISongFilter filter) const;

    // Keeps open only the ids of the rows listed (ascending); the others close.
    void keepExpandedOnly(const std::vector<int>& shownRows);

private:
    struct Item
    {
        ItemKind kind;
        int index; // into the library's cues or songs
        // Kept beside the row: the records lie in the library's order, and reading each one's trigger in
        // the tab's order costs a cache miss a row.
        bool ready;
        QString itemId;
        QString foldedFirst; // title
        QString foldedSecond; // a song's artist, a cue's type
    };
    using Items = std::vector<Item>;
    // A library and its rows in the tab's order.
    struct Ordered
    {
        std::shared_ptr<const CachedSongLibrary> library;
        std::shared_ptr<const Items> items;
    };
    // `library` with its rows in the tab's order. The tab is built afresh on every visit, and ordering
    // thousands of titles by the locale's collation and copying thousands of records are the costliest parts
    // of it, so one copy of the library ordered last and its rows are kept and shared with every model
    // until another library or locale comes.
    static Ordered ordered(const CachedSongLibrary& library, const QLocale& locale);

    QLocale m_locale;
    std::shared_ptr<const CachedSongLibrary> m_library;
    std::shared_ptr<const Items> m_items = std::make_shared<const Items>();
    QSet<QString> m_expanded;
    int m_resets = 0;
};

// The rows of a ProgramListModel that the search and filter keep, in the model's order. Each change of the
// search or filter rebuilds the list of matches in one pass and resets. The search is containment of the
// text as typed, never a pattern.
class ProgramFilterProxy : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ProgramFilterProxy(QObject* parent = nullptr);

    void setSourceProgramModel(ProgramListModel* model);
    void setSearchText(const QString& text);
    void setFilter(MIDISongFilter filter);
    MIDISongFilter filter() const { return m_filter; }

    QModelIndex mapToSource(const QModelIndex& index) const;
    // The model's row behind a listed row, without building an index.
    int sourceRow(int row) const { return m_rows[std::size_t(row)]; }
    // The first listed row of the item `itemId`; invalid when none is listed.
    QModelIndex indexOfItem(const QString& itemId) const;
    int visibleCues() const;
    int visibleSongs() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // The matches of the current search and filter, without telling the views.
    std::vector<int> matches() const;
    void refilter();
    void forwardDataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles);

    ProgramListModel* m_model = nullptr;
    std::vector<int> m_rows; // ascending rows of m_model
    QString m_searchText;
    QString m_foldedSearch; // empty when the trimmed text is blank
    MIDISongFilter m_filter = MIDISongFilter::all;
};
