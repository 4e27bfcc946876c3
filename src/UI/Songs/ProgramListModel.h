#pragma once

// The Songs tab's list: a model over the cached library with one row per cue and per song, and the proxy
// that searches, filters and orders it. Main thread only. The model keeps the library it was given and
// resets only when a different library arrives, so the once-a-second refresh keeps scroll and open rows.

#include "UI/Songs/SongLibraryItems.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QSet>
#include <QSortFilterProxyModel>

#include <memory>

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
    const CachedSongTrigger* song(int row) const;
    const CachedLibraryCue* cue(int row) const;
    // Whether a row matches a folded search text (already known not to be blank).
    bool matches(int row, const QString& foldedSearch) const;

    // Keeps open only the rows whose ids are listed; the others close.
    void keepExpandedOnly(const QSet<QString>& shownIds);

private:
    struct Item
    {
        ItemKind kind;
        int index; // into the library's cues or songs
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

// Search and filter over a ProgramListModel, whose rows are already in order. The search is containment of
// the text as typed, never a pattern.
class ProgramFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ProgramFilterProxy(QObject* parent = nullptr);

    void setSourceProgramModel(ProgramListModel* model);
    void setSearchText(const QString& text);
    void setFilter(MIDISongFilter filter);
    MIDISongFilter filter() const { return m_filter; }

    int visibleCues() const;
    int visibleSongs() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void refilter();

    ProgramListModel* m_model = nullptr;
    QString m_searchText;
    QString m_foldedSearch; // empty when the trimmed text is blank
    MIDISongFilter m_filter = MIDISongFilter::all;
};
