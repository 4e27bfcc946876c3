#include "UI/Kit/EmptyStateView.h"
#include "UI/Kit/TaviStyle.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/RurireTabBar.h"
#include "UI/Songs/ProgramRowDelegate.h"
#include "WindowScenes.h"
#include "support/CoordinatorFixture.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// The coordinator of the pictures' states: the same files and clock, with both outputs on and its server
// pointed at a port that is taken, for the scene that starts it.
class WindowLayoutTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(taken.port(), 0);
        WindowScenes::writeFiles(QFileInfo(dataPath(QStringLiteral("song-library.json"))).path());
        now = WindowScenes::now();
        localAddress = QStringLiteral("192.0.2.10");
        httpPort = taken.port();
        storeSwitches(true, true);
        build();
        ASSERT_TRUE(WindowScenes::playSong(state(), [this](const std::function<bool()>& done) {
            executor->runAll();
            return done();
        }));
        window = std::make_unique<MainWindowView>(state(), WindowScenes::noServices(), nullptr);
        window->resize(WindowScenes::defaultSize);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    WindowScenes::TakenPort taken;
    std::unique_ptr<MainWindowView> window;
};

// The widget's class and name, or the name of the nearest named widget around it.
QString describe(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        return text + u' ' + widget->objectName();
    for (const QWidget* around = widget->parentWidget(); around; around = around->parentWidget()) {
        if (!around->objectName().isEmpty())
            return text + QStringLiteral(" in ") + around->objectName();
    }
    return text;
}

QString shownText(const QWidget* widget)
{
    const QString text = widget->property("text").toString();
    return text.isEmpty() ? widget->property("title").toString() : text;
}

// Every shown text of the window that its widget cannot show whole. A widget that fits its text by
// shrinking and then ends it in an ellipsis does so on purpose and reports the width it can go down to
// as its minimum; anything narrower than that, or a wrapped text shorter than its lines, is cut off.
QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || qobject_cast<QLineEdit*>(widget) || qobject_cast<QScrollBar*>(widget))
            continue;
        const QString text = shownText(widget);
        if (text.isEmpty())
            continue;
        auto report = [&](const QString& measure, int has, int needs) {
            clipped << QStringLiteral("%1 \"%2\" is %3 %4, needs %5")
                           .arg(
                               describe(widget), text, QString::number(has), measure, QString::number(needs));
        };
        const auto* label = qobject_cast<QLabel*>(widget);
        if ((label && label->wordWrap()) || qobject_cast<EmptyStateView*>(widget)) {
            const int needed = widget->heightForWidth(widget->width());
            if (needed > widget->height())
                report(QStringLiteral("high at width ") + QString::number(widget->width()), widget->height(),
                    needed);
        }
        // A widget that names no minimum cannot show less than its natural size.
        const QSize minimum
            = widget->minimumSizeHint().isValid() ? widget->minimumSizeHint() : widget->sizeHint();
        if (minimum.width() > widget->width())
            report(QStringLiteral("wide"), widget->width(), minimum.width());
    }
    return clipped;
}

// The painted song and cue rows: each part inside its row and clear of the others, and the title, which
// shrinks and then ends in an ellipsis on purpose, left room for a few letters.
QStringList crowdedRows(QWidget* root)
{
    QStringList crowded;
    for (auto* view : root->findChildren<ProgramListView*>()) {
        if (!view->isVisible())
            continue;
        const auto* delegate = qobject_cast<ProgramRowDelegate*>(view->itemDelegate());
        for (int row = 0; delegate && row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            const ProgramRowData data = delegate->rowData(index);
            const ProgramRowLayout layout = delegate->layoutRow(view->visualRect(index), data);
            const std::pair<const char*, QRect> parts[] = {{"icon", layout.icon}, {"title", layout.title},
                {"pill", layout.pill}, {"send button", layout.rectOf(ProgramRowElement::sendPrimary)},
                {"segue button", layout.rectOf(ProgramRowElement::sendSegue)},
                {"details button", layout.rectOf(ProgramRowElement::details)}};
            auto report = [&](const QString& what) {
                crowded << QStringLiteral("row \"") + data.title + QStringLiteral("\" at width ")
                        + QString::number(layout.frame.width()) + QStringLiteral(": ") + what;
            };
            const int fewLetters = 4 * QFontMetrics(view->font()).averageCharWidth();
            if (layout.title.width() < fewLetters)
                report(QStringLiteral("the title has ") + QString::number(layout.title.width()) + "px");
            for (std::size_t i = 0; i < std::size(parts); ++i) {
                const auto& [name, rect] = parts[i];
                if (rect.isEmpty())
                    continue;
                if (!layout.frame.contains(rect))
                    report(QStringLiteral("its ") + name + QStringLiteral(" leaves the row"));
                for (std::size_t j = i + 1; j < std::size(parts); ++j) {
                    if (rect.intersects(parts[j].second))
                        report(QStringLiteral("its ") + name + QStringLiteral(" overlaps its ")
                            + parts[j].first);
                }
            }
        }
    }
    return crowded;
}

} // namespace

TEST_F(WindowLayoutTest, EveryTextFitsInEveryStateAtTheDefaultAndTheMinimumSize)
{
    QStringList clipped;
    for (const WindowScenes::Scene& scene : WindowScenes::scenes()) {
        if (scene.size != WindowScenes::defaultSize)
            continue; // the same state as its tab at the default size, which is checked at both sizes
        for (const QSize size : {WindowScenes::defaultSize, WindowScenes::minimumSize}) {
            WindowScenes::show(scene, state(), *window, size);
            const QString where = scene.name + QStringLiteral(" at ") + QString::number(window->width())
                + u'x' + QString::number(window->height()) + QStringLiteral(": ");
            for (const QString& text : clippedTexts(window.get()) + crowdedRows(window.get()))
                clipped << where + text;
        }
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(u'\n').toStdString();
}

namespace {

// The scroll area around a bar, named for the report.
QString scrollerOf(const QScrollBar* bar)
{
    for (const QWidget* around = bar->parentWidget(); around; around = around->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(around))
            return around->objectName();
    }
    return QStringLiteral("no scroll area");
}

} // namespace

// The page, the Songs list and the log all scroll with the kit's thin bar: no arrow buttons, the handle and
// the pages fill the bar, never Qt's stock bar.
TEST_F(WindowLayoutTest, EveryScrollBarIsTheKitsThinBarWithoutArrows)
{
    QStringList faults;
    QSet<QString> seen;
    for (const WindowScenes::Scene& scene : WindowScenes::scenes()) {
        WindowScenes::show(scene, state(), *window, scene.size);
        for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
            if (!bar->isVisible())
                continue;
            const QString where = scene.name + QStringLiteral(", ") + scrollerOf(bar) + QStringLiteral(": ");
            seen << scrollerOf(bar);
            const int breadth = bar->orientation() == Qt::Vertical ? bar->width() : bar->height();
            if (breadth != TaviStyle::scrollBarExtent)
                faults << where + QStringLiteral("%1 wide").arg(breadth);
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.pageStep = bar->pageStep();
            for (const QStyle::SubControl arrow :
                {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
                if (!bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty())
                    faults << where + QStringLiteral("has an arrow button");
            }
            // The handle's end reaches the bar's end when scrolled to the end, with no button after it.
            if (bar->maximum() > bar->minimum()) {
                option.sliderPosition = bar->maximum();
                const QRect handle = bar->style()->subControlRect(
                    QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
                if (handle.bottom() != bar->rect().bottom() && bar->orientation() == Qt::Vertical)
                    faults << where + QStringLiteral("the handle stops short of the end");
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    for (const char* scroller : {"scroll", "songs.list", "details.log"})
        EXPECT_TRUE(seen.contains(QLatin1String(scroller))) << scroller << " shows no bar in any scene";
}

TEST_F(WindowLayoutTest, TheTabsShareTheBarAndTheSelectionEasesIn)
{
    auto* bar = window->findChild<RurireTabBar*>();
    for (const QSize size : {WindowScenes::defaultSize, WindowScenes::minimumSize}) {
        window->resize(size);
        QTest::qWait(50);
        EXPECT_EQ(bar->width(), RurireTabBar::maximumWidth);
        const int first = bar->button(RurireMainTab::status)->width();
        for (RurireMainTab tab : rurire::valuesOf(rurire::mainTabRows))
            EXPECT_NEAR(bar->button(tab)->width(), first, 1) << rurire::rawValueOf(tab).toStdString();
    }

    // The red of the selected tab fades in: none at the click, all of it once the ease is over.
    RurireTabButton* songs = bar->button(RurireMainTab::songs);
    auto redAtCentre = [songs] {
        const QImage image = songs->grab().toImage();
        return image.pixelColor(image.width() / 2, 3).redF();
    };
    const qreal before = redAtCentre();
    QTest::mouseClick(songs, Qt::LeftButton);
    EXPECT_TRUE(songs->isSelected());
    EXPECT_LT(songs->highlight(), 1.0);
    EXPECT_NEAR(redAtCentre(), before, 0.05) << "the new look starts from the old";
    EXPECT_TRUE(QTest::qWaitFor([songs] { return songs->highlight() == 1.0; }, 3000));
    EXPECT_GT(redAtCentre(), before + 0.3);
}
