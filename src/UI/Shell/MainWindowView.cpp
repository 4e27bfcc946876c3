#include "UI/Shell/MainWindowView.h"

#include "Coordinator/RurireState.h"
#include "Model/QueuedCall.h"
#include "Model/RurireProduct.h"
#include "UI/Kit/ScrollEndKeeper.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviShadow.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "UI/Shell/HeaderPanel.h"
#include "UI/Shell/RurireStatusFooter.h"
#include "UI/Shell/RurireTabBar.h"
#include "UI/Shell/RurireWindowServices.h"
#include "UI/Shell/ShellModels.h"
#include "UI/Shell/ShellPanels.h"
#include "UI/Shell/TabPageFactory.h"
#include "UI/Shell/WindowConfigurator.h"
#include "UI/Songs/ProgramListModel.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The header's backdrop: black fading out downwards.
class HeaderBlock final : public QWidget
{
public:
    explicit HeaderBlock(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(),
            rurire::unitGradient(
                {0, 0}, {0, 1}, {TaviTheme::black(0.94), TaviTheme::black(0.82), TaviTheme::black(0)}));
    }
};

} // namespace

MainWindowView::MainWindowView(RurireState& state, std::unique_ptr<RurireWindowServices> services,
    RurireSettings* frameSettings, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_services(services ? std::move(services) : std::make_unique<RurireStateServices>(state))
{
    setWindowTitle(rurire::productName());
    setObjectName(QStringLiteral("mainWindow"));

    auto* root = new TaviBackground(this);
    root->setObjectName(QStringLiteral("root"));
    root->setMinimumSize(900, 640);
    setCentralWidget(root);
    auto* layers = new QVBoxLayout(root);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);

    QWidget* headerBlock = buildHeader(*root);
    layers->addWidget(headerBlock);
    layers->addWidget(buildContent(*root), 1);
    // The header's block lies over the content's top, so its shadow falls on the tab bar.
    headerBlock->raise();

    m_pairingTimer = makeTimer(QStringLiteral("pairingTimer"), pairingTickMs, &MainWindowView::pairingTick);
    m_proToolsStatusTimer
        = makeTimer(QStringLiteral("proToolsStatusTimer"), statusTickMs, &MainWindowView::statusTick);

    m_configurator = new WindowConfigurator(*this, frameSettings);
    m_configurator->configureOnce();

    VisibleRefresh::follow(m_state, &RurireState::changed, *this, &MainWindowView::refresh);
    refresh();
    selectTab(RurireMainTab::status);
    // Before the server answers anything: a first visit to the Songs tab then builds no order of its own.
    ProgramListModel::prepare(m_state.cachedSongLibrary());
}

MainWindowView::~MainWindowView() = default;

QWidget* MainWindowView::buildHeader(QWidget& root)
{
    auto* headerBlock = new HeaderBlock(&root);
    auto* headerLayout = new QVBoxLayout(headerBlock);
    headerLayout->setContentsMargins(24, 12, 24, 12);
    m_header = new HeaderPanel(m_state, headerBlock);
    // The root paints the header's shadow, so it reaches down over the top of the content.
    m_header->addShadow(TaviTheme::raisedShadow(), 18, QPointF(0, 10))->setPaintedBy(&root);
    headerLayout->addWidget(m_header);
    return headerBlock;
}

QWidget* MainWindowView::buildContent(QWidget& root)
{
    auto* content = new QWidget(&root);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 8, 24, 20);
    contentColumn->setSpacing(14);
    m_tabBar = new RurireTabBar(m_selectedTab, content);
    contentColumn->addWidget(m_tabBar, 0, Qt::AlignHCenter);
    QObject::connect(m_tabBar, &RurireTabBar::tabSelected, this, &MainWindowView::selectTab);

    contentColumn->addWidget(buildScrollArea(*content), 1);
    m_footer = new RurireStatusFooter(m_state, content);
    contentColumn->addWidget(m_footer);
    return content;
}

QScrollArea* MainWindowView::buildScrollArea(QWidget& content)
{
    m_scroll = new QScrollArea(&content);
    m_scroll->setObjectName(QStringLiteral("scroll"));
    // A click on the page takes the focus out of a field, and the keys then scroll the page; Tab passes the
    // page by and goes to its controls, which keep themselves in view.
    m_scroll->setFocusPolicy(Qt::ClickFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* scrolled = new QWidget;
    scrolled->setObjectName(QStringLiteral("scroll.content"));
    scrolled->setAutoFillBackground(false);
    m_scrollColumn = new QVBoxLayout(scrolled);
    m_scrollColumn->setContentsMargins(0, 4, 0, 12);
    m_scrollColumn->setSpacing(18);
    m_armedWarning = new ArmedWarningPanel(scrolled);
    m_errorPanel = new ErrorPanel(QString(), scrolled);
    m_scrollColumn->addWidget(m_armedWarning);
    m_scrollColumn->addWidget(m_errorPanel);
    m_scrollColumn->addStretch(1);
    m_scroll->setWidget(scrolled);
    new ScrollEndKeeper(*m_scroll);
    // The scroll area fills its page with the window colour; the background picture shows through instead.
    scrolled->setAutoFillBackground(false);
    return m_scroll;
}

QTimer* MainWindowView::makeTimer(const QString& name, int intervalMs, void (MainWindowView::*tick)())
{
    auto* timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, this, tick);
    return timer;
}

void MainWindowView::selectTab(RurireMainTab tab)
{
    if (m_page && tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    m_tabBar->setSelection(tab);
    if (m_page) {
        m_scrollColumn->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = TabPageFactory::page(tab, m_state);
    m_page->setParent(m_scroll->widget());
    // Its layout runs as it is shown: at the width it will have, so that its texts are not laid out at a
    // new widget's default width first.
    m_page->resize(m_scroll->widget()->width(), m_page->height());
    m_scrollColumn->insertWidget(m_scrollColumn->count() - 1, m_page);
    m_page->show();
    m_scroll->verticalScrollBar()->setValue(0);
}

void MainWindowView::refresh()
{
    const ScrollPanelsModel model = ScrollPanelsModel::from(m_state.isArmed(), m_state.lastError());
    m_armedWarning->setVisible(model.showsArmedWarning);
    m_errorPanel->setVisible(model.showsError);
    m_errorPanel->setMessage(model.errorMessage);
}

void MainWindowView::bringForward()
{
    WindowConfigurator::bringForward(*this);
}

void MainWindowView::pairingTick()
{
    m_services->pairingTick();
}

void MainWindowView::statusTick()
{
    m_services->statusTick();
}

void MainWindowView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    for (QTimer* timer : {m_pairingTimer, m_proToolsStatusTimer}) {
        if (!timer->isActive())
            timer->start();
    }
    if (m_didStartRurireServices)
        return;
    m_didStartRurireServices = true;
    // After this showing has finished; then the outputs 0.8 s after it.
    rurire::postTo(this, [this] { m_services->startHTTPServer(); });
    QTimer::singleShot(connectDelayMs, Qt::PreciseTimer, this, [this] { m_services->connect(); });
}

void MainWindowView::closeEvent(QCloseEvent* event)
{
    m_services->stopHTTPServer();
    m_services->stopMidiRurire();
    m_pairingTimer->stop();
    m_proToolsStatusTimer->stop();
    m_configurator->save();
    QMainWindow::closeEvent(event);
}
