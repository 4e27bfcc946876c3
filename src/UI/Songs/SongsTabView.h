#pragma once

// The Songs tab: the "Song Library" card with the library summary, the instructions, the search and
// filter row, the list of cues and songs with their MIDI programming rows, and the cache clear tool.
// Main thread only; it reads the coordinator on every change and calls its send and clear operations.

#include "UI/Songs/SongLibraryItems.h"

#include <QLocale>
#include <QWidget>

#include <array>

class DisclosureSection;
class InfoTile;
class ProgramFilterProxy;
class ProgramListModel;
class ProgramRowDelegate;
class QAbstractButton;
class QLabel;
class QLayout;
class QLineEdit;
class QListView;
class QStackedWidget;
class RurireState;
class SegmentedControl;
class TaviButton;

class SongsTabView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumListHeight = 420;

    explicit SongsTabView(RurireState& state, const QLocale& locale = QLocale(), QWidget* parent = nullptr);
    ~SongsTabView() override;

    ProgramListModel& model() const { return *m_model; }
    ProgramFilterProxy& proxy() const { return *m_proxy; }
    ProgramRowDelegate& delegate() const { return *m_delegate; }
    QListView* listView() const { return m_list; }

    // The tile texts, for the summary: Songs, Cues, Ready, Segues, Need MIDI, Last Synced.
    static std::array<QString, 6> summaryValues(const MIDILibrarySummary& summary, const QLocale& locale);

private:
    QWidget* buildTiles();
    QWidget* buildHelp();
    QLayout* buildSearchRow();
    QWidget* buildList();
    QWidget* buildTools();
    void connectControls();
    void refresh();
    void refreshList();

    RurireState& m_state;
    QLocale m_locale;
    ProgramListModel* m_model;
    ProgramFilterProxy* m_proxy;
    ProgramRowDelegate* m_delegate;
    std::array<InfoTile*, 6> m_tiles{};
    QLineEdit* m_search;
    SegmentedControl* m_filter;
    QStackedWidget* m_listArea;
    QListView* m_list;
    QLabel* m_noMatch;
    TaviButton* m_clear;
    bool m_summaryShown = false;
};
