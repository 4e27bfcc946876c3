/*
 * Runs a PairingPanel on the state of a CoordinatorFixture and checks its closed layout, its open
 * layout with code, countdown and QR code, and its list of paired devices. The tests click the
 * panel's buttons or move the fixture's clock, let the event loop finish its passes, and then find
 * widgets by object name. Each test calls start() first, since the state and the panel do not
 * exist before it. A counting image maker fills `renders`, which tells a newly made QR image from
 * a mere change of text.
 */
#include "Model/PairedDeviceStore.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Panels/PairingPanel.h"
#include "UI/Panels/QRCodeView.h"
#include "support/CoordinatorFixture.h"
#include "support/EventLoopPasses.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

PairedDevice device(const QString& id, const QString& name, const QDateTime& lastSeen)
{
    PairedDevice d;
    d.deviceId = id;
    d.deviceName = name;
    d.tokenHash = QString(64, u'a');
    // A day earlier than the last sighting, so the record never claims a device was seen before it
    // was paired.
    d.pairedAt = lastSeen.addDays(-1);
    d.lastSeenAt = lastSeen;
    return d;
}

class PairingPanelTest : public CoordinatorFixture
{
protected:
    void start(const std::vector<PairedDevice>& devices = {})
    {
        // Saved before build(), so the devices are already on disk when the state is made. With no
        // devices nothing is written.
        if (!devices.empty())
            PairedDeviceStore(dataPath(QString())).save(devices);
        localAddress = QStringLiteral("192.0.2.10");
        build();
        panel = std::make_unique<PairingPanel>(state());
        // Wraps the real maker, so the image stays scannable while calls are counted. It is set
        // before show() and before any click, so no image goes uncounted.
        panel->setQRImageMaker([this](const QString& text) {
            ++renders;
            return QRCodeView::makeQRCodeImage(text);
        });
        panel->resize(700, 600);
        panel->show();
    }

    // Null when the panel has no widget of that type and name. shows() relies on this to treat a
    // missing widget as not shown, while value() needs the label to exist.
    template <typename T> T* child(const char* name) const
    {
        return panel->findChild<T*>(QLatin1String(name));
    }
    QString value(const char* name) const { return child<LineLimitedLabel>(name)->fullText(); }
    bool shows(const char* name) const
    {
        QWidget* widget = child<QWidget>(name);
        // Asks about visibility relative to the panel, so the answer does not depend on the
        // panel's own window being on screen.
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
        // The clock moves first, then expiry is judged and only then the text is written. One
        // second after enabling, "5:00" becomes "4:59".
        now = now.addSecs(seconds);
        state().expirePairingIfNeeded();
        state().refreshPairingExpiresAtText();
        rurire::finishEventLoopPasses();
    }

    std::unique_ptr<PairingPanel> panel;
    int renders = 0;
};

// Needs the zbarimg program on the path. If it cannot start, the result is empty and the caller's
// comparison fails.
QString decodeWithZbar(const QImage& image)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("panel.png"));
    image.save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    zbar.waitForFinished(20000);
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // zbarimg ends its output with a line break that is not part of the code's content; only that
    // one is cut.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

} // namespace

TEST_F(PairingPanelTest, StartsClosedWithTheURLAndAHint)
{
    start();
    EXPECT_EQ(child<StatusPill>("pairing.pill")->title(), QStringLiteral("Disabled"));
    EXPECT_EQ(child<StatusPill>("pairing.pill")->tone(), StatusPillTone::neutral);
    EXPECT_TRUE(child<TaviButton>("pairing.enable")->isEnabled());
    EXPECT_FALSE(child<TaviButton>("pairing.disable")->isEnabled());
    EXPECT_EQ(value("pairing.codeHint"), QStringLiteral("Enable pairing to show code"));
    EXPECT_TRUE(shows("pairing.codeHint"));
    // A closed panel has no QR view at all, not a hidden one, and has made no image.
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
    EXPECT_EQ(value("pairing.code"), state().pairingCode());
    EXPECT_EQ(value("pairing.expires"), QStringLiteral("5:00"));
    EXPECT_EQ(
        child<LineLimitedLabel>("pairing.expires")->palette().color(QPalette::WindowText), TaviTheme::red());
    EXPECT_EQ(state().lastCommand(), QStringLiteral("Enable Pairing"));
    ASSERT_NE(panel->qrCodeView(), nullptr);
    EXPECT_TRUE(panel->qrCodeView()->isVisibleTo(panel.get()));
    EXPECT_EQ(renders, 1);

    // Grabs the code as the panel draws it, not the image behind it, so the scan also covers
    // scaling and position. mapTo() gives the corner in the panel's coordinates, which grab()
    // expects.
    const QRect qr(panel->qrCodeView()->mapTo(panel.get(), QPoint()), panel->qrCodeView()->size());
    const QImage shown = panel->grab(qr).toImage();
    EXPECT_EQ(decodeWithZbar(shown), state().pairingPayloadJSON());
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
    EXPECT_EQ(renders, 1);
    // Kept to show that enabling again makes a new payload. That change brings the second render,
    // while the two ticks before it brought none, and the countdown returns from 4:58 to 5:00.
    const QString firstPayload = state().pairingPayloadJSON();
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
    // The countdown starts at 5:00, which is 300 seconds, so 301 is one second past its end.
    tick(301);
    EXPECT_EQ(panel->qrCodeView(), nullptr);
    EXPECT_EQ(child<StatusPill>("pairing.pill")->title(), QStringLiteral("Disabled"));
    EXPECT_TRUE(newLogLines().contains(QStringLiteral("WARN Pairing expired.")));
}

TEST_F(PairingPanelTest, ListsDevicesAsStoredAndRevokesThemWhilePairingStaysOpen)
{
    // The expected text further down is this UTC time unshifted, 15:04:05 written as 3:04:05 PM.
    const QDateTime seen(QDate(2025, 1, 5), QTime(15, 4, 5), Qt::UTC);
    start({device("A", QStringLiteral("<b>x</b>"), seen),
        device("B", QStringLiteral("Stage iPad"), seen.addSecs(-60))});
    EXPECT_EQ(deviceNames(), (QStringList{"<b>x</b>", "Stage iPad"}));
    // The first name holds markup, which has to appear as typed and not as bold text.
    for (auto* label : panel->findChildren<LineLimitedLabel*>(QStringLiteral("pairing.device.name")))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    QStringList seenTexts;
    // Date formatting may put a narrow no-break space or a no-break space in the text, depending
    // on the locale data, so both become plain spaces before the comparison.
    for (auto* label : panel->findChildren<QLabel*>(QStringLiteral("pairing.device.lastSeen")))
        seenTexts << label->text().replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    EXPECT_EQ(seenTexts.value(0), QStringLiteral("Last seen Jan 5, 2025, 3:04:05 PM"));
    EXPECT_FALSE(shows("pairing.noDevices"));
    EXPECT_TRUE(child<TaviButton>("pairing.revoke")->isEnabled());

    QTest::mouseClick(child<TaviButton>("pairing.enable"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    // Noted before revoking, so the later comparison shows that removing devices leaves the open
    // session's QR image alone.
    const int rendered = renders;
    QTest::mouseClick(child<TaviButton>("pairing.revoke"), Qt::LeftButton);
    rurire::finishEventLoopPasses();
    EXPECT_TRUE(deviceNames().isEmpty());
    EXPECT_TRUE(shows("pairing.noDevices"));
    EXPECT_FALSE(child<TaviButton>("pairing.revoke")->isEnabled());
    EXPECT_EQ(child<StatusPill>("pairing.pill")->title(), QStringLiteral("Enabled"));
    EXPECT_EQ(renders, rendered);
    // A new store reads the saved data again, so this proves the removal reached the disk and not
    // just the panel.
    EXPECT_TRUE(PairedDeviceStore(dataPath(QString())).load().empty());
}
