/*
 * Drives PairingPanel through mouse clicks, a clock moved by hand and a replaceable local address,
 * then compares its widgets with the pairing state. Each test calls start() first, because the
 * panel is built on a state that must already exist. After a click that changes pairing, the event
 * loop is run before widgets are read, so that pending updates arrive. Widgets are found by object
 * name, which makes those names part of what the tests depend on. The QR checks scan grabbed
 * pixels with the external zbarimg program, so that program has to be installed.
 */
#include "Model/PairedDeviceStore.h"
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Settings/PairingPanel.h"
#include "UI/Settings/QRCodeView.h"
#include "UI/Shell/MainWindowView.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"
#include "support/Printers.h"
#include "support/QuietWindowServices.h"
#include "support/TestModels.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class PairingPanelTest : public CoordinatorFixture
{
protected:
    // Stored devices and the address are put in place before build(), so the state starts with
    // them. Passing nullopt stands for a machine without a network address.
    void start(const std::vector<PairedDevice>& devices = {},
        const std::optional<QString>& address = QStringLiteral("192.0.2.10"))
    {
        if (!devices.empty())
            PairedDeviceStore(dataPath(QString())).save(devices);
        localAddress = address;
        build();
        panel = std::make_unique<PairingPanel>(state());
        // Counts each image and then makes the real one, so tests can tell a new render from a
        // repaint while the code stays scannable. It is installed before the panel is shown, so no
        // render goes uncounted.
        panel->setQRImageMaker([this](const QString& text) {
            ++renders;
            return QRCodeView::makeQRCodeImage(text);
        });
        panel->resize(700, 600);
        panel->show();
    }

    template <typename T> T* child(const char* name) const
    {
        return panel->findChild<T*>(QLatin1String(name));
    }
    // Reads the full text, which stays whole even when the label displays a shortened form. The
    // named label must exist.
    QString value(const char* name) const { return child<LineLimitedLabel>(name)->fullText(); }
    // Visibility is taken relative to the panel, and a missing widget counts as not shown, so a
    // layout may either hide a widget or remove it.
    bool shows(const char* name) const
    {
        QWidget* widget = child<QWidget>(name);
        return widget && widget->isVisibleTo(panel.get());
    }
    QStringList deviceNames() const
    {
        QStringList names;
        for (auto* label : panel->findChildren<LineLimitedLabel*>(QStringLiteral("pairing.device.name")))
            names << label->fullText();
        return names;
    }
    // The countdown as the window's tick writes it.
    void tick(int seconds)
    {
        // The clock moves before both calls, so they work with the new time. Expiry comes before
        // the text: tick(301) on a fresh five-minute session closes it here.
        now = now.addSecs(seconds);
        state().pairing().expirePairingIfNeeded();
        state().pairing().refreshPairingExpiresAtText();
        rurire::finishEventLoopPasses();
    }

    // Empty until start() has run.
    std::unique_ptr<PairingPanel> panel;
    int renders = 0;
};

// zbarimg reads files, so the image goes through a PNG in a temporary folder. With --raw it prints
// just the payload, without the symbol type. If it cannot start or finds no code, the result is
// empty and the caller's comparison fails.
QString decodeWithZbar(const QImage& image)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("panel.png"));
    image.save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    zbar.waitForFinished(20000);
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // Removes the single newline zbarimg puts after the payload.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// The URL label shown in the current layout.
LineLimitedLabel* shownURL(QWidget& root)
{
    // More than one label can carry this name, so a plain lookup might return one from a hidden
    // layout. Callers must check for null.
    for (auto* label : root.findChildren<LineLimitedLabel*>(QStringLiteral("pairing.url"))) {
        if (label->isVisibleTo(&root))
            return label;
    }
    return nullptr;
}

bool onOneLine(const LineLimitedLabel& label)
{
    // Catches both an explicit break and wrapping: with a line spacing of 20 pixels, a height of
    // 39 passes and 40 fails.
    return !label.text().contains(u'\n') && label.height() < 2 * QFontMetrics(label.font()).lineSpacing();
}

} // namespace

TEST_F(PairingPanelTest, TheURLAndCodeStayWholeOnOneLineAtEveryWindowWidth)
{
    // At fifteen characters, this is as long as a dotted IPv4 address gets.
    start({}, QStringLiteral("255.255.255.255"));
    MainWindowView window(state(), std::make_unique<QuietWindowServices>(), nullptr);
    window.resize(1100, 900);
    window.show();
    window.selectTab(RurireMainTab::settings);
    const QString url = QStringLiteral("http://255.255.255.255:5055");
    for (bool pairing : {false, true}) {
        pairing ? state().pairing().enablePairing() : state().pairing().disablePairing();
        // Begins at the narrowest width the window asks for, read again for each pairing state,
        // since space is tightest there.
        for (int width = window.minimumSizeHint().width(); width <= 1600; width += 20) {
            SCOPED_TRACE(testing::Message() << (pairing ? "pairing, " : "closed, ") << width << " wide");
            window.resize(width, 900);
            // Lets the resize reach the layout before the labels are measured.
            QCoreApplication::processEvents();
            LineLimitedLabel* label = shownURL(window);
            ASSERT_TRUE(label);
            // Uses text(), the displayed form, so equality proves that nothing was cut out.
            EXPECT_EQ(label->text(), url);
            EXPECT_TRUE(onOneLine(*label)) << label->height();
            if (pairing) {
                auto* code = window.findChild<LineLimitedLabel*>(QStringLiteral("pairing.code"));
                ASSERT_TRUE(code);
                EXPECT_EQ(code->text(), state().pairing().pairingCode());
                EXPECT_GE(code->font().pixelSize(), 30) << "readable across a stage";
            }
        }
    }
}

TEST_F(PairingPanelTest, AnAddressTooLongForItsLineGivesWayInTheMiddleAndCopiesWhole)
{
    const QString address = QStringLiteral("bridge-on-the-front-of-house-laptop.stage-network.example.org");
    start({}, address);
    const QString url = QStringLiteral("http://") + address + QStringLiteral(":5055");
    for (bool pairing : {false, true}) {
        SCOPED_TRACE(pairing ? "pairing" : "closed");
        pairing ? state().pairing().enablePairing() : state().pairing().disablePairing();
        // Narrow enough that the URL cannot fit on its line.
        panel->resize(430, 600);
        QCoreApplication::processEvents();
        LineLimitedLabel* label = shownURL(*panel);
        ASSERT_TRUE(label);
        // The full text stays whole while the displayed one keeps its two ends around an ellipsis,
        // so host start and port remain readable.
        EXPECT_EQ(label->fullText(), url);
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("http://b"))) << label->text().toStdString();
        EXPECT_TRUE(label->text().endsWith(QStringLiteral(".org:5055"))) << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(QChar(0x2026)));
        EXPECT_TRUE(onOneLine(*label));

        // Picks the copy button of the layout now shown, as the other layout may have its own.
        CopyValueButton* copy = nullptr;
        for (auto* button : panel->findChildren<CopyValueButton*>()) {
            if (button->isVisibleTo(panel.get()))
                copy = button;
        }
        ASSERT_TRUE(copy);
        // Without this, the second pass could succeed on the URL left by the first.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
    }
}

TEST_F(PairingPanelTest, StartsClosedWithTheURLAndAHint)
{
    start();
    EXPECT_EQ(child<StatusPill>("pairing.pill")->title(), QStringLiteral("Disabled"));
    EXPECT_EQ(child<StatusPill>("pairing.pill")->tone(), StatusPillTone::neutral);
    EXPECT_TRUE(child<TaviButton>("pairing.enable")->isEnabled());
    EXPECT_FALSE(child<TaviButton>("pairing.disable")->isEnabled());
    EXPECT_EQ(value("pairing.codeHint"), QStringLiteral("Enable pairing to show code"));
    EXPECT_TRUE(shows("pairing.codeHint"));
    // While closed there is no QR view at all, not a hidden one, so nothing has been rendered.
    EXPECT_EQ(panel->qrCodeView(), nullptr);
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(shows("pairing.noDevices"));
    EXPECT_FALSE(child<TaviButton>("pairing.revoke")->isEnabled());
}

TEST_F(PairingPanelTest, EnablingShowsTheCodeCountdownAndAScannableQRCode)
{
    start();
    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_EQ(child<StatusPill>("pairing.pill")->title(), QStringLiteral("Enabled"));
    EXPECT_EQ(child<StatusPill>("pairing.pill")->tone(), StatusPillTone::warning);
    EXPECT_TRUE(child<TaviButton>("pairing.disable")->isEnabled());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(value("pairing.code")).hasMatch());
    EXPECT_EQ(value("pairing.code"), state().pairing().pairingCode());
    // The clock has not moved since the click, so the full five minutes remain.
    EXPECT_EQ(value("pairing.expires"), QStringLiteral("5:00"));
    EXPECT_EQ(
        child<LineLimitedLabel>("pairing.expires")->palette().color(QPalette::WindowText), TaviTheme::red());
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Enable Pairing"));
    ASSERT_NE(panel->qrCodeView(), nullptr);
    EXPECT_TRUE(panel->qrCodeView()->isVisibleTo(panel.get()));
    EXPECT_EQ(renders, 1);

    // Maps the view into panel coordinates and grabs that part of the panel, so the scan covers
    // the code as drawn at its final size, not the image the maker returned.
    const QRect qr(panel->qrCodeView()->mapTo(panel.get(), QPoint()), panel->qrCodeView()->size());
    const QImage shown = panel->grab(qr).toImage();
    EXPECT_EQ(decodeWithZbar(shown), state().pairingPayloadJSON());
}

// While the panel shows it looks the address up again every few seconds, and the URL and the QR code follow
// a network that came after the start; hidden, it looks nothing up.
TEST_F(PairingPanelTest, TheURLAndTheQRCodeFollowTheAddressWhileThePanelShows)
{
    start({}, std::nullopt); // started before the network came
    EXPECT_EQ(value("pairing.url"), "http://Unavailable:5055");
    auto* lookup = panel->findChild<QTimer*>(QStringLiteral("pairing.addressLookup"));
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(lookup->isActive());
    EXPECT_EQ(lookup->interval(), PairingPanel::addressLookupIntervalMs);
    // Shortened only after the real interval has been checked, to keep the wait below brief.
    lookup->setInterval(10);
    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    // Kept to show that a new address changes the URL and payload without starting another pairing
    // session.
    const QString code = value("pairing.code");

    localAddress = QStringLiteral("192.0.2.77");
    EXPECT_TRUE(QTest::qWaitFor([&] { return value("pairing.url") == "http://192.0.2.77:5055"; }, 2000));
    EXPECT_EQ(value("pairing.code"), code);
    EXPECT_EQ(decodeWithZbar(panel->qrCodeView()->grab().toImage()), state().pairingPayloadJSON());
    // The JSON writes each slash as \/, so the search text has to contain the backslashes.
    EXPECT_TRUE(state().pairingPayloadJSON().contains(QStringLiteral(R"(http:\/\/192.0.2.77:5055)")));

    panel->hide();
    EXPECT_FALSE(lookup->isActive());
    localAddress = QStringLiteral("192.0.2.78");
    // With the interval back to seconds, the timer is too slow for the wait below, so only a
    // lookup made on showing can satisfy it.
    lookup->setInterval(PairingPanel::addressLookupIntervalMs);
    panel->show();
    // A panel that shows again looks at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return value("pairing.url") == "http://192.0.2.78:5055"; }, 1000));
}

TEST_F(PairingPanelTest, CountdownRendersNothingAgainAndASecondEnableRendersOnce)
{
    start();
    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    tick(1);
    EXPECT_EQ(value("pairing.expires"), QStringLiteral("4:59"));
    tick(1);
    EXPECT_EQ(value("pairing.expires"), QStringLiteral("4:58"));
    // Two ticks changed only the countdown text; the payload is the same, so the first image still
    // serves.
    EXPECT_EQ(renders, 1);
    const QString firstPayload = state().pairingPayloadJSON();
    // Enabling while already open replaces the session: new payload, one more render, and the
    // countdown goes from 4:58 back to 5:00.
    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_NE(state().pairingPayloadJSON(), firstPayload);
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(value("pairing.expires"), QStringLiteral("5:00"));
}

TEST_F(PairingPanelTest, DisableAndExpiryReturnToTheClosedLayoutAndANewSessionStartsAfresh)
{
    start();
    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    QTest::mouseClick(child<TaviButton>("pairing.disable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_EQ(panel->qrCodeView(), nullptr);
    EXPECT_TRUE(shows("pairing.codeHint"));
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Disable Pairing"));

    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_EQ(renders, 2) << "a new view renders its payload";
    // One second beyond the 300 of a session, so it ends by expiry and not by the button.
    tick(301);
    EXPECT_EQ(panel->qrCodeView(), nullptr);
    EXPECT_EQ(child<StatusPill>("pairing.pill")->title(), QStringLiteral("Disabled"));
    EXPECT_TRUE(newLogLines().contains(QStringLiteral("WARN Pairing expired.")));
}

TEST_F(PairingPanelTest, ListsDevicesAsStoredAndRevokesThemWhilePairingStaysOpen)
{
    const QDateTime seen(QDate(2025, 1, 5), QTime(15, 4, 5), Qt::UTC);
    // The first name contains markup and must appear literally; a label left to detect rich text
    // would show a bold x.
    start({pairedDevice(QStringLiteral("<b>x</b>"), seen.addDays(-1), seen, "A", QString(64, u'a')),
        pairedDevice(QStringLiteral("Stage iPad"), seen.addSecs(-60).addDays(-1), seen.addSecs(-60), "B",
            QString(64, u'a'))});
    EXPECT_EQ(deviceNames(), (QStringList{"<b>x</b>", "Stage iPad"}));
    for (auto* label : panel->findChildren<LineLimitedLabel*>(QStringLiteral("pairing.device.name")))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    QStringList seenTexts;
    // Date formatting may put a narrow or ordinary no-break space before PM, depending on the
    // locale data. Both become plain spaces in a copy of the text.
    for (auto* label : panel->findChildren<QLabel*>(QStringLiteral("pairing.device.lastSeen")))
        seenTexts << label->text().replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    // value(0) gives an empty string if no label was found, so the check fails instead of reading
    // past the list.
    EXPECT_EQ(seenTexts.value(0), QStringLiteral("Last seen Jan 5, 2025, 3:04:05 PM"));
    EXPECT_FALSE(shows("pairing.noDevices"));
    EXPECT_TRUE(child<TaviButton>("pairing.revoke")->isEnabled());

    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    // Taken after enabling, so the later comparison shows that revoking devices leaves the open
    // session's QR code alone.
    const int rendered = renders;
    QTest::mouseClick(child<TaviButton>("pairing.revoke"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_TRUE(deviceNames().isEmpty());
    EXPECT_TRUE(shows("pairing.noDevices"));
    EXPECT_FALSE(child<TaviButton>("pairing.revoke")->isEnabled());
    EXPECT_EQ(child<StatusPill>("pairing.pill")->title(), QStringLiteral("Enabled"));
    EXPECT_EQ(renders, rendered);
    // A new store on the same path reads what was saved, not what the panel holds in memory.
    EXPECT_TRUE(PairedDeviceStore(dataPath(QString())).load().value.empty());
}

TEST_F(PairingPanelTest, APhonesRequestUpdatesItsRowInPlace)
{
    PairedDevice phone
        = pairedDevice(QStringLiteral("Stage iPhone"), now.addDays(-1), now, "A", QString(64, u'a'));
    // Ties the first device to the token used below; the second keeps its filler hash, so the
    // request can match only one row.
    phone.tokenHash = PairedDeviceStore::hashToken(QStringLiteral("phone-token"));
    start({phone, pairedDevice(QStringLiteral("Stage iPad"), now.addDays(-1), now, "B", QString(64, u'a'))});
    // Each row's last-seen label by the device it shows.
    auto lastSeen = [&](const char* deviceId) -> QLabel* {
        // The row widget around each label carries the device id, which finds a row without
        // relying on its position.
        for (auto* label : panel->findChildren<QLabel*>(QStringLiteral("pairing.device.lastSeen"))) {
            if (label->parentWidget()->property("deviceId").toString() == QLatin1String(deviceId))
                return label;
        }
        return nullptr;
    };
    // A QPointer becomes null when its label is deleted, so a rebuilt row is noticed instead of
    // leaving a dangling pointer.
    const QPointer<QLabel> phoneSeen = lastSeen("A");
    const QPointer<QLabel> padSeen = lastSeen("B");
    ASSERT_TRUE(phoneSeen && padSeen);
    // Serves for both rows, since both devices were last seen at the same moment.
    const QString before = phoneSeen->text();
    const QStringList names = deviceNames();
    const qsizetype widgets = panel->findChildren<QWidget*>().size();

    // The last-seen text includes seconds, so seven of them are enough to change it.
    now = now.addSecs(7);
    ASSERT_TRUE(state().pairing().authorize(QStringLiteral("phone-token"), QStringLiteral("/api/health")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return phoneSeen && phoneSeen->text() != before; }, 2000));
    ASSERT_TRUE(phoneSeen && padSeen) << "the rows stay";
    EXPECT_EQ(lastSeen("A"), phoneSeen.data());
    EXPECT_EQ(padSeen->text(), before);
    // An unchanged widget count rules out extra rows, hidden ones included.
    EXPECT_EQ(panel->findChildren<QWidget*>().size(), widgets);
    EXPECT_EQ(deviceNames(), names);
}
