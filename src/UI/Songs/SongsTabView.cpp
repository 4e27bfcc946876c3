/*
 * Puts the song library card on screen: summary tiles, setup help, search and filter, the row list
 * and a tool to clear the cache. Data comes in through refresh, which hands the cached library to
 * the model and, when the model was reset, updates the tiles and the list. Search and filter go to
 * the proxy instead, and refreshList then fits the list area to the rows that remain. Sends go the
 * other way: the row delegate emits a song or cue, and a connection passes it to the state's MIDI
 * sends. The build methods must run before the connections and the first refresh, since both use
 * the widgets they create.
 */
#include "UI/Songs/SongsTabView.h"

#include "Coordinator/RurireState.h"
#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Kit/DateTexts.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/EmptyStateView.h"
#include "UI/Kit/InfoTile.h"
#include "UI/Kit/PanelPieces.h"
#include "UI/Kit/PlainTextField.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Songs/ProgramListModel.h"
#include "UI/Songs/ProgramRowDelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

// The delegate is given references to the proxy and the model, so both are created ahead of it in
// the initializer list. All three are children of the tab, which deletes them with itself.
SongsTabView::SongsTabView(RurireState& state, const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_model(new ProgramListModel(locale, this))
    , m_proxy(new ProgramFilterProxy(this))
    , m_delegate(new ProgramRowDelegate(*m_proxy, *m_model, this))
{
    m_proxy->setSourceProgramModel(m_model);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new TaviCard(
        {.title = QStringLiteral("Song Library"),
            .systemImage = QStringLiteral("music.note.list"),
            .subtitle
            = QStringLiteral("Songs sent from Tavi appear here so you can program your DAW once per song.")},
        this);
    outer->addWidget(card);
    QVBoxLayout* content = card->contentLayout();
    content->setSpacing(16);

    // The builders return parts without a parent; adding them to the card's layout gives them one.
    // The search row is a bare layout, hence addLayout.
    content->addWidget(buildTiles());
    content->addWidget(buildHelp());
    content->addLayout(buildSearchRow());
    content->addWidget(rurire::makeDivider());
    content->addWidget(buildList());
    content->addWidget(buildTools());
    connectControls();
    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &SongsTabView::refresh);
    // Fills the tab at once, so that it does not stand with empty tiles until the state next
    // reports a change.
    refresh();
}

SongsTabView::~SongsTabView() = default;

QWidget* SongsTabView::buildTiles()
{
    auto* tiles = new QWidget;
    auto* grid = new AdaptiveGridLayout(150, 10, 0, tiles);
    // The order here is the order of summaryValues: refresh pairs tile and value by index alone. A
    // tile moved or added here needs the same change there, or a count appears under the wrong
    // title.
    const struct
    {
        const char* title;
        const char* symbol;
        StatusPillTone tone;
    } tileSpecs[] = {{"Songs", "music.note.list", StatusPillTone::neutral},
        {"Cues", "flag.checkered", StatusPillTone::success},
        {"Ready", "checkmark.circle.fill", StatusPillTone::success},
        {"Segues", "arrow.turn.down.right", StatusPillTone::success},
        {"Need MIDI", "exclamationmark.triangle.fill", StatusPillTone::warning},
        {"Last Synced", "clock", StatusPillTone::neutral}};
    // Values start empty and are set by the first refresh. The object names run from songs.tile.0
    // to songs.tile.5.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i] = new InfoTile(QLatin1String(tileSpecs[i].title), QString(),
            QLatin1String(tileSpecs[i].symbol), tileSpecs[i].tone);
        m_tiles[i]->setObjectName(QStringLiteral("songs.tile.") + QString::number(i));
        grid->addWidget(m_tiles[i]);
    }
    // Declares that the height of the tiles depends on the width they get, so that the layout
    // above can ask for the height that fits.
    QSizePolicy tilesPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tilesPolicy.setHeightForWidth(true);
    tiles->setSizePolicy(tilesPolicy);
    return tiles;
}

QWidget* SongsTabView::buildHelp()
{
    // makeSoftBox sets this pointer to the layout inside the box it returns, so it can be used
    // only after that call.
    QVBoxLayout* help = nullptr;
    QWidget* helpBox = rurire::makeSoftBox(help, 10);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(rurire::makeLabel(QStringLiteral("Program your DAW"),
        TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white));
    heading->addWidget(rurire::makeWrappingLabel(
        QStringLiteral(
            "Open MIDI mapping or learn mode, click the scene or control for a cue, song, or segue, "
            "then click the matching Send button below."),
        TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted()));
    help->addLayout(heading);
    auto* ableton = new QWidget;
    auto* abletonLines = new QVBoxLayout(ableton);
    abletonLines->setContentsMargins(0, 4, 0, 0);
    abletonLines->setSpacing(6);
    for (const char* line : {"1. Open Ableton Settings.", "2. Go to Link, Tempo & MIDI.",
             "3. Find Tavi Doruri MIDI and turn on Remote.",
             "4. Open MIDI Map Mode, click a scene or control, then click Intro MIDI, Song MIDI, or Segue "
             "MIDI in "
             "Tavi Rera Doruri."})
        abletonLines->addWidget(rurire::makeWrappingLabel(
            QString::fromUtf8(line), TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted()));
    auto* abletonSection
        = new DisclosureSection({.collapsedLabel = QStringLiteral("Ableton Rera Example"),
                                    .font = TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold),
                                    .color = TaviTheme::muted(),
                                    .contentTopPadding = 0},
            ableton);
    abletonSection->header()->setObjectName(QStringLiteral("songs.ableton"));
    help->addWidget(abletonSection);
    return helpBox;
}

QLayout* SongsTabView::buildSearchRow()
{
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    auto* searchBox = new RoundedPanel;
    searchBox->setFill(TaviTheme::softFill());
    searchBox->setRadius(10);
    searchBox->setOutline(TaviTheme::stroke());
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(10, 9, 10, 9);
    m_search = rurire::makePlainTextField(
        QStringLiteral("Search songs"), TaviTheme::font(TaviTextStyle::subheadline), Qt::white);
    m_search->setObjectName(QStringLiteral("songs.search"));
    searchLayout->addWidget(m_search);
    searchRow->addWidget(searchBox, 1);
    m_filter = new SegmentedControl(
        {QStringLiteral("All"), QStringLiteral("Ready"), QStringLiteral("Needs MIDI")});
    m_filter->setObjectName(QStringLiteral("songs.filter"));
    m_filter->setAccessibleName(QStringLiteral("Song Filter"));
    m_filter->setFixedWidth(270);
    // Parallel to the segment titles above, and in the order of MIDISongFilter. A new segment
    // needs an entry in all three, because the loop runs to the segment count and the selected
    // index is cast to the enum.
    const char* filterNames[] = {"all", "ready", "missingMIDI"};
    for (int i = 0; i < m_filter->count(); ++i)
        m_filter->segment(i)->setObjectName(QStringLiteral("songs.filter.") + QLatin1String(filterNames[i]));
    searchRow->addWidget(m_filter);
    return searchRow;
}

// Page 0 is the empty state and page 1 the list with its no-match label; refreshList picks and
// measures the pages by these numbers, so the order of the two addWidget calls matters.
QWidget* SongsTabView::buildList()
{
    m_listArea = new QStackedWidget;
    m_listArea->addWidget(new EmptyStateView(QStringLiteral("tray"), QStringLiteral("No songs synced yet."),
        QStringLiteral("Open Tavi on your iPhone or iPad and send your songs to Tavi Rera Doruri.")));
    m_listArea->widget(0)->setObjectName(QStringLiteral("songs.empty"));
    auto* listPage = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    // The view and its item delegate must be the same object: the view moves the focus ring
    // through this reference, while painting and clicks go through setItemDelegate, which takes no
    // ownership.
    m_list = new ProgramListView(*m_delegate);
    m_list->setObjectName(QStringLiteral("songs.list"));
    m_list->setModel(m_proxy);
    m_list->setItemDelegate(m_delegate);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows differ in height, with section titles and open blocks, so the view may not measure one
    // row and reuse its height for the others.
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    listColumn->addWidget(m_list);
    m_noMatch = rurire::makeLabel(QStringLiteral("No cues or songs match the current search or filter."),
        TaviTheme::font(TaviTextStyle::subheadline), TaviTheme::muted());
    m_noMatch->setObjectName(QStringLiteral("songs.noMatch"));
    listColumn->addWidget(m_noMatch);
    m_listArea->addWidget(listPage);
    return m_listArea;
}

QWidget* SongsTabView::buildTools()
{
    auto* tools = new QWidget;
    auto* toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    toolsRow->addWidget(
        rurire::makeWrappingLabel(
            QStringLiteral("Clears the local cache on this Mac. Your songs in Tavi are not deleted."),
            TaviTheme::font(TaviTextStyle::caption), TaviTheme::muted()),
        1);
    // The press only clears the cache. Tiles, list and this button's enabled state change in a
    // later refresh.
    m_clear = new TaviButton(QStringLiteral("Clear Cached Songs"), QStringLiteral("trash"),
        TaviButtonStyle::destructive, false, [this] { m_state.songCache().clearCachedSongs(); });
    m_clear->setObjectName(QStringLiteral("songs.clear"));
    m_clear->setToolTip(
        QStringLiteral("Removes the local song cache from this Mac. Your songs in Tavi are not deleted."));
    toolsRow->addWidget(m_clear);
    auto* advanced
        = new DisclosureSection({.collapsedLabel = QStringLiteral("Advanced Library Tools"),
                                    .font = TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold),
                                    .color = TaviTheme::muted()},
            tools);
    advanced->header()->setObjectName(QStringLiteral("songs.advanced"));
    return advanced;
}

void SongsTabView::connectControls()
{
    // A new search or filter shows its list from the top, where its first section starts.
    QObject::connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited reports the user's typing, not setText, so text set from code would not reach
        // the proxy by this path.
        m_proxy->setSearchText(text);
        refreshList();
        m_list->scrollToTop();
    });
    // The segments are in the filter's case order.
    QObject::connect(m_filter, &SegmentedControl::selected, this, [this](int index) {
        // Index 2, "Needs MIDI", becomes MIDISongFilter::missingMIDI.
        m_proxy->setFilter(MIDISongFilter(index));
        refreshList();
        m_list->scrollToTop();
    });
    QObject::connect(m_delegate, &ProgramRowDelegate::sendSongRequested, this,
        [this](const CachedSongTrigger& song) { m_state.midiSends().sendMIDINote(song); });
    QObject::connect(m_delegate, &ProgramRowDelegate::sendSegueRequested, this,
        [this](const CachedSongTrigger& song) { m_state.midiSends().sendSegueMIDINote(song); });
    QObject::connect(m_delegate, &ProgramRowDelegate::sendCueRequested, this,
        [this](const CachedLibraryCue& cue) { m_state.midiSends().sendCueMIDINote(cue); });
    // Changed row data can change row heights, and the list's height is fixed from their sum, so
    // it is worked out again.
    QObject::connect(m_model, &QAbstractItemModel::dataChanged, this, &SongsTabView::refreshList);
}

// Ready counts songs and cues together, and so does the missing count: 10 songs and 2 cues with 9
// ready give "10", "2", "9" and, under Need MIDI, "3". A library without a sync time reads "Not
// synced", as does no library.
std::array<QString, 6> SongsTabView::summaryValues(const MIDILibrarySummary& summary, const QLocale& locale)
{
    return {QString::number(summary.songCount), QString::number(summary.cueCount),
        QString::number(summary.readyCount), QString::number(summary.segueCount),
        QString::number(summary.missingMIDICount),
        summary.syncedAt
            ? rurire::dateText(*summary.syncedAt, DateTextStyle::abbreviatedDateShortTime, locale)
            : QStringLiteral("Not synced")};
}

void SongsTabView::refresh()
{
    const std::optional<CachedSongLibrary>& library = m_state.cachedSongLibrary();
    // Read before setLibrary, so that a different count afterwards shows that this call reset the
    // model. On the first run m_summaryShown forces the update even without a reset, as when there
    // is no library yet.
    const int resets = m_model->resetCount();
    m_model->setLibrary(library);
    // The summary and the list follow the library only: the once-a-second tick costs one comparison.
    if (!m_summaryShown || resets != m_model->resetCount()) {
        m_summaryShown = true;
        const std::array<QString, 6> values = summaryValues(rurire::summarize(library), m_locale);
        for (std::size_t i = 0; i < m_tiles.size(); ++i)
            m_tiles[i]->set(values[i], m_tiles[i]->systemImage(), m_tiles[i]->tone());
        refreshList();
    }
    // Follows the presence of a library, not its size: one with no songs can still be cleared.
    m_clear->setEnabled(library.has_value());
}

void SongsTabView::refreshList()
{
    // Chosen before the heights are measured, since the label counts as visible within the area
    // only while its page is the current one. A library without songs or cues still gets the list
    // page, and with it the no-match label.
    m_listArea->setCurrentIndex(m_model->hasLibrary() ? 1 : 0);
    const int rows = m_proxy->rowCount();
    m_noMatch->setVisible(m_model->hasLibrary() && rows == 0);
    // The list is as tall as its rows, up to the cap; an empty list takes no room.
    int height = 0;
    QStyleOptionViewItem option;
    // Row heights depend on the width because block text wraps. The floor of 400 keeps a viewport
    // that has no real width yet from giving far too tall rows.
    option.rect = QRect(0, 0, std::max(400, m_list->viewport()->width()), 0);
    // Stops at the first row that passes the cap, so a long library is not measured to its end.
    // Were the cap 500 and each row 200, the sum would go 200, 400, 600, and the list would get
    // 500.
    for (int row = 0; row < rows && height <= maximumListHeight; ++row)
        height += m_delegate->sizeHint(option, m_proxy->index(row, 0)).height();
    m_list->setFixedHeight(std::min(height, maximumListHeight));
    // A stacked widget otherwise asks for room for its largest page, so the height is fixed to the
    // current one. The 10 repeats the spacing of the list column: with no rows and a label 20
    // high, the area is 0 + 10 + 20 = 30. isVisibleTo is used because isVisible would be false
    // while the tab itself is hidden.
    m_listArea->setFixedHeight(m_listArea->currentWidget() == m_listArea->widget(1)
            ? m_list->height()
                + (m_noMatch->isVisibleTo(m_listArea) ? 10 + m_noMatch->sizeHint().height() : 0)
            : m_listArea->widget(0)->heightForWidth(std::max(400, width() - 36)));
}
