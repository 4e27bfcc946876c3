/*
 * Feeds small in-memory libraries to the program list model and reads the result back through its
 * filter proxy, which is where order, search and readiness filtering show. Most tests compare the
 * titles, row by row, with an expected list, so a wrong order fails just as a wrong match does.
 * The rest cover when the model resets, which rows stay open, and the counts that a summary takes
 * from the library itself.
 */
#include "UI/SongLibraryFixture.h"
#include "UI/Songs/ProgramListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

namespace {

QStringList visibleTitles(const ProgramFilterProxy& proxy)
{
    QStringList titles;
    for (int row = 0; row < proxy.rowCount(); ++row)
        titles << proxy.index(row, 0).data(ProgramListModel::TitleRole).toString();
    return titles;
}

// The members are built in declaration order, so both testers are already attached when the
// constructor body loads the library, and the reset and the proxy's reaction are checked too. They
// are destroyed in reverse, testers first. Fatal mode aborts on a broken model rule instead of
// only logging it.
struct ListedLibrary
{
    explicit ListedLibrary(const std::optional<CachedSongLibrary>& library, const QLocale& locale = QLocale())
        : model(locale)
    {
        model.setLibrary(library);
        proxy.setSourceProgramModel(&model);
    }
    ProgramListModel model;
    ProgramFilterProxy proxy;
    QAbstractItemModelTester modelTester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester proxyTester{&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(ProgramList, ListsCuesIntroFirstThenSongsByTitle)
{
    ListedLibrary list(fixtureLibrary());
    EXPECT_EQ(
        visibleTitles(list.proxy), (QStringList{"Band intro", "Walk-on", "Alpha", "beta", "Delta", "Gamma"}));
    EXPECT_EQ(list.proxy.visibleCues(), 2);
    EXPECT_EQ(list.proxy.visibleSongs(), 4);
}

TEST(ProgramList, SearchAndFilterKeepTheOrder)
{
    ListedLibrary list(fixtureLibrary());
    struct Case
    {
        const char* search;
        MIDISongFilter filter;
        QStringList titles;
    };
    const QStringList everything = {"Band intro", "Walk-on", "Alpha", "beta", "Delta", "Gamma"};
    // The cases share one list, so each sets both the search and the filter. "band" finds Band
    // intro by its title and Alpha by its other text, "Band A". "a.*" and "[" list nothing because
    // the search is plain text, not a pattern, while blanks alone hide nothing. A disabled trigger
    // counts as missing, which puts Walk-on and beta beside Gamma.
    for (const Case& c : {
             Case{"", MIDISongFilter::all, everything},
             Case{"   ", MIDISongFilter::all, everything},
             Case{"ALP", MIDISongFilter::all, {"Alpha"}},
             Case{"band", MIDISongFilter::all, {"Band intro", "Alpha"}},
             Case{"INTRO", MIDISongFilter::all, {"Band intro"}},
             Case{"", MIDISongFilter::ready, {"Band intro", "Alpha", "Delta"}},
             Case{"", MIDISongFilter::missingMIDI, {"Walk-on", "beta", "Gamma"}},
             Case{"a", MIDISongFilter::ready, {"Band intro", "Alpha", "Delta"}},
             Case{"zzz", MIDISongFilter::all, {}},
             Case{"a.*", MIDISongFilter::all, {}},
             Case{"[", MIDISongFilter::all, {}},
         }) {
        SCOPED_TRACE(std::string(c.search) + " / " + std::to_string(int(c.filter)));
        list.proxy.setSearchText(QString::fromUtf8(c.search));
        list.proxy.setFilter(c.filter);
        EXPECT_EQ(visibleTitles(list.proxy), c.titles);
    }
}

TEST(ProgramList, SearchUsesTheTextAsTypedAndFoldsCase)
{
    CachedSongLibrary library;
    library.songs = {cachedSong("1", "Glove Love"), cachedSong("2", "Lovely"),
        cachedSong("3", QStringLiteral("STRASSE")), cachedSong("4", QStringLiteral("Caf\u00e9"))};
    ListedLibrary list(library);
    // The leading space is part of the search: it matches before the second word of "Glove Love",
    // but "Lovely" has no space. Trimming the text would list both.
    list.proxy.setSearchText(QStringLiteral(" love"));
    EXPECT_EQ(visibleTitles(list.proxy), QStringList{"Glove Love"});
    // Sharp s has to fold to "ss" to match here, which lower-casing alone does not do.
    list.proxy.setSearchText(QStringLiteral("stra\u00dfe"));
    EXPECT_EQ(visibleTitles(list.proxy), QStringList{"STRASSE"});
    // The search holds E plus a combining accent, the title a single accented letter, so both must
    // reach one form before they are compared.
    list.proxy.setSearchText(QStringLiteral("CAFE\u0301"));
    EXPECT_EQ(visibleTitles(list.proxy), QStringList{QStringLiteral("Caf\u00e9")});
}

TEST(ProgramList, IntroOrderingLowerCasesWithoutTrimming)
{
    CachedSongLibrary library;
    // "Intro" is lower-cased and sorts with the intros, but " intro " keeps its spaces and sorts
    // among the cues, between Applause and Walk-on.
    library.cues = std::vector<CachedLibraryCue>{libraryCue("1", "cue", "Walk-on"),
        libraryCue("2", "intro", "Band intro"), libraryCue("3", "cue", "Applause"),
        libraryCue("4", "Intro", "Opening"), libraryCue("5", " intro ", "Bow")};
    ListedLibrary list(library);
    EXPECT_EQ(
        visibleTitles(list.proxy), (QStringList{"Band intro", "Opening", "Applause", "Bow", "Walk-on"}));
    const QModelIndex bow = list.proxy.index(3, 0);
    EXPECT_EQ(bow.data(ProgramListModel::SubtitleRole).toString(), QStringLiteral("Intro"));
    // The row's flag icon follows the kind, not the text it is shown as.
    EXPECT_TRUE(bow.data(ProgramListModel::IsIntroRole).toBool());
    EXPECT_FALSE(list.proxy.index(2, 0).data(ProgramListModel::IsIntroRole).toBool()); // "Applause", a cue
}

TEST(ProgramList, TitlesEqualButForCaseKeepLibraryOrderInEveryLocale)
{
    // By plain character codes "Zed" would precede "aardvark" and "ABC" would precede "abc".
    // Trying both input orders shows that the tie is settled by library order.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        for (const QStringList& titles : {QStringList{"abc", "ABC"}, QStringList{"ABC", "abc"}}) {
            CachedSongLibrary library;
            library.songs = {cachedSong("1", titles[0]), cachedSong("2", titles[1]), cachedSong("3", "Zed"),
                cachedSong("4", "aardvark")};
            ListedLibrary list(library, locale);
            EXPECT_EQ(visibleTitles(list.proxy), (QStringList{"aardvark", titles[0], titles[1], "Zed"}));
        }
    }
}

TEST(ProgramList, TheSameLibraryIsOrderedByEachLocaleItIsShownIn)
{
    CachedSongLibrary library;
    library.songs = {cachedSong("1", "Zebra"), cachedSong("2", QStringLiteral("\u00d6l"))};
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    // Swedish sorts O with diaeresis after Z; German sorts it with O.
    for (const QLocale& locale : {german, swedish, german}) {
        // German runs again after Swedish, so an order remembered from the previous locale would
        // fail the third pass.
        SCOPED_TRACE(locale.name().toStdString());
        ListedLibrary list(library, locale);
        EXPECT_EQ(visibleTitles(list.proxy),
            locale == swedish ? (QStringList{"Zebra", QStringLiteral("\u00d6l")})
                              : (QStringList{QStringLiteral("\u00d6l"), "Zebra"}));
    }
}

TEST(ProgramList, ResetsOnlyForADifferentLibraryAndKeepsOpenRowsAcrossAResync)
{
    ListedLibrary list(fixtureLibrary());
    const int resets = list.model.resetCount();
    // Each tick passes a newly built but equal library, so the model must compare contents to
    // avoid a reset.
    for (int tick = 0; tick < 10; ++tick)
        list.model.setLibrary(fixtureLibrary());
    EXPECT_EQ(list.model.resetCount(), resets);

    list.proxy.setData(list.proxy.index(2, 0), true, ProgramListModel::ExpandedRole); // Alpha
    CachedSongLibrary resynced = fixtureLibrary();
    // The id stays "a" while the title changes, so the open state cannot hang on the title. The
    // new title still sorts before "beta", which keeps the song at row 2.
    resynced.songs[0].title = QStringLiteral("Alpha (new mix)");
    list.model.setLibrary(resynced);
    EXPECT_EQ(list.model.resetCount(), resets + 1);
    EXPECT_TRUE(list.proxy.index(2, 0).data(ProgramListModel::ExpandedRole).toBool());

    // Hiding an open row closes it: Alpha is back at row 2 once the search is cleared, but no
    // longer expanded.
    list.proxy.setSearchText(QStringLiteral("Delta"));
    list.proxy.setSearchText(QString());
    EXPECT_FALSE(list.proxy.index(2, 0).data(ProgramListModel::ExpandedRole).toBool());
}

TEST(SongLibrarySummary, CountsTheWholeLibrary)
{
    // Ready are Alpha, Delta and Band intro; missing are beta, Gamma and Walk-on. Only Alpha
    // counts as a segue, since beta's segue trigger is disabled and Gamma's segue is off.
    const MIDILibrarySummary summary = rurire::summarize(fixtureLibrary());
    EXPECT_EQ(summary.songCount, 4);
    EXPECT_EQ(summary.cueCount, 2);
    EXPECT_EQ(summary.readyCount, 3);
    EXPECT_EQ(summary.segueCount, 1);
    EXPECT_EQ(summary.missingMIDICount, 3);
    EXPECT_EQ(rurire::summarize(std::nullopt), MIDILibrarySummary{});

    CachedSongLibrary empty;
    // An empty library differs from none at all: its counts are zero too, but it keeps its sync
    // time.
    empty.syncedAt = QDateTime::currentDateTimeUtc();
    const MIDILibrarySummary zeros = rurire::summarize(empty);
    EXPECT_EQ(zeros.songCount + zeros.cueCount + zeros.readyCount + zeros.missingMIDICount, 0);
    EXPECT_TRUE(zeros.syncedAt.has_value());
}
