// Every control that takes the keyboard focus shows the kit's focus ring while the focus came from the
// keyboard, and none once the mouse has been used on it; plain Return presses it, Space never does.

#include "UI/Commands/MidiStepper.h"
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/DisclosureSection.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/IconButton.h"
#include "UI/Kit/PlainTextField.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Shell/RurireTabBar.h"
#include "UI/Status/ClickableTile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// One row of the table that the two looping tests walk through. It holds a function instead of a
// finished widget, so that each test gets a fresh control inside its own window.
struct Control
{
    const char* name;
    // Builds the control, calling `pressed` whenever it is pressed; returns what the layout holds and the
    // widget that takes the focus and draws the ring, which may be a part of it.
    std::function<std::pair<QWidget*, QWidget*>(const std::function<void()>& pressed)> make;
    // Where a click lands, in the focus taker's coordinates; none: its centre.
    std::function<QPoint(QWidget*)> clickAt = {};
    // False where a press has nothing to report: the stepper and the text field ignore `pressed`,
    // and the test of the keys skips them.
    bool pressable = true;
};

// Renders the widget and its children off screen, so what else lies on the desktop plays no part.
// Two looks are equal when their pixels are, which is how the ring is found without knowing its
// shape.
QImage look(QWidget* widget)
{
    return widget->grab().toImage();
}

// A window with a field, then the control, which the focus reaches by Tab from the field.
class ControlWindow
{
public:
    explicit ControlWindow(
        const Control& control, const std::function<void()>& pressed = [] {})
    {
        // The layout makes the widgets children of the window, which deletes them with itself;
        // that is why nothing made here is deleted by hand.
        auto* layout = new QVBoxLayout(&m_window);
        m_before = new QLineEdit;
        layout->addWidget(m_before);
        // The two differ for a compound control: the layout must get the outer widget, while focus
        // and looks are asked of the part inside it.
        const auto [held, taker] = control.make(pressed);
        m_taker = taker;
        // Aligned left, the control keeps its own width instead of being stretched over the row.
        layout->addWidget(held, 0, Qt::AlignLeft);
        m_window.resize(400, 200);
        m_window.show();
        m_window.activateWindow();
    }
    // Activation comes later than the call that asks for it, and without an active window no
    // widget has the focus. The tests therefore assert this before they send any key.
    bool shown() { return QTest::qWaitForWindowActive(&m_window); }
    // Keys go to the window and not to a widget, so that Qt itself passes them to whatever has the
    // focus and Tab moves it as it would for a user. The handle exists because the constructor has
    // already shown the window.
    QWindow* keyboard() { return m_window.windowHandle(); }
    QLineEdit* before() const { return m_before; }
    QWidget* taker() const { return m_taker; }

private:
    QWidget m_window;
    QLineEdit* m_before;
    QWidget* m_taker;
};

std::vector<Control> focusableControls()
{
    using Pressed = const std::function<void()>&;
    // The button, reporting its presses; alone in the layout, and the focus taker itself.
    auto button = [](QAbstractButton* button, Pressed pressed) {
        // The button is also the connection's context, so the connection ends with it. The
        // signal's checked flag is dropped, as `pressed` takes no argument.
        QObject::connect(button, &QAbstractButton::clicked, button, pressed);
        return std::pair<QWidget*, QWidget*>(button, button);
    };
    // A part of `held` that takes the focus.
    auto part = [](QWidget* held, QAbstractButton* taker, Pressed pressed) {
        // Connected to the part that is pressed; the widget around it need not be a button at all.
        QObject::connect(taker, &QAbstractButton::clicked, taker, pressed);
        return std::pair<QWidget*, QWidget*>(held, taker);
    };
    // The lambdas that use `button` or `part` capture them by value. They live on in the returned
    // table after this function has ended, where a reference to either helper would dangle.
    return {
        {"TaviButton",
            [=](Pressed pressed) {
                return button(new TaviButton(QStringLiteral("Cue"), QStringLiteral("scope"),
                                  TaviButtonStyle::primary, false, {}),
                    pressed);
            }},
        {"TaviButton, stop style",
            [=](Pressed pressed) {
                return button(new TaviButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"),
                                  TaviButtonStyle::stop, false, {}),
                    pressed);
            }},
        {"ToggleSwitch", [=](Pressed pressed) { return button(new ToggleSwitch, pressed); }},
        {"CopyValueButton",
            [=](Pressed pressed) {
                return button(
                    new CopyValueButton(QStringLiteral("http://x"), QStringLiteral("url")), pressed);
            }},
        {"IconButton",
            [=](Pressed pressed) { return button(new IconButton(QStringLiteral("info.circle")), pressed); }},
        {"ClickableTile",
            [](Pressed pressed) {
                auto* tile = new ClickableTile;
                tile->setFill(TaviTheme::softFill());
                tile->setRadius(14);
                tile->setOutline(TaviTheme::stroke());
                auto* layout = new QVBoxLayout(tile);
                layout->setContentsMargins(14, 14, 14, 14);
                layout->addWidget(new QLabel(QStringLiteral("Remote")));
                // A tile reports its presses through its action and not through a connected
                // signal, so this row does without the `button` helper.
                tile->setAction(pressed, QStringLiteral("Arm Remote."));
                return std::pair<QWidget*, QWidget*>(tile, tile);
            }},
        {"MidiStepper",
            [](Pressed) {
                auto* stepper = new MidiStepper(QStringLiteral("Duration"), 10, 5000, 10);
                stepper->setValue(100);
                stepper->setSuffix(QStringLiteral("ms"));
                return std::pair<QWidget*, QWidget*>(stepper, stepper);
            },
            // On the value: the stepper takes the focus by click as well.
            [](QWidget*) { return QPoint(18, 14); }, false},
        {"a stepper's button",
            [=](Pressed pressed) {
                auto* stepper = new MidiStepper(QStringLiteral("Duration"), 10, 5000, 10);
                stepper->setValue(100);
                stepper->setFocusPolicy(Qt::NoFocus); // so that Tab reaches the button
                return part(stepper, stepper->decreaseButton(), pressed);
            }},
        {"the tab bar",
            [=](Pressed pressed) {
                auto* bar = new RurireTabBar(RurireMainTab::status);
                // The button of the tab the bar starts on. The tests assert that the first Tab
                // from the field lands on exactly this widget, so another tab's button would not
                // do here.
                return part(bar, bar->button(RurireMainTab::status), pressed);
            }},
        {"the segmented control",
            [=](Pressed pressed) {
                auto* control = new SegmentedControl({QStringLiteral("All"), QStringLiteral("Ready")});
                // The first segment, for the same reason: it is where Tab from the field has to
                // arrive.
                return part(control, control->segment(0), pressed);
            }},
        {"a plain text field",
            [](Pressed) {
                QLineEdit* field = rurire::makePlainTextField(
                    QStringLiteral("Search songs"), TaviTheme::font(TaviTextStyle::subheadline), Qt::white);
                field->setFixedWidth(200);
                field->setReadOnly(true); // empty and read-only: no caret or selection tells the looks apart
                return std::pair<QWidget*, QWidget*>(field, field);
            },
            {}, false},
        {"a disclosure header",
            [=](Pressed pressed) {
                auto* section = new DisclosureSection({.collapsedLabel = QStringLiteral("Scene Test Notes"),
                    .font = TaviTheme::font(TaviTextStyle::caption),
                    .color = TaviTheme::muted()});
                // The focus belongs to the header, while the layout holds the whole section, which
                // can grow when a press opens it.
                return part(section, section->header(), pressed);
            }},
    };
}

} // namespace

// Compares looks in three states: focus elsewhere, focus by Tab, and after a click. Tab has to
// change the look, and the look after the click has to equal the one with no focus left, whatever
// else the click did to the control.
TEST(FocusRingTest, EveryFocusableControlShowsTheRingForKeyboardFocusOnly)
{
    for (const Control& control : focusableControls()) {
        SCOPED_TRACE(control.name);
        ControlWindow window(control);
        ASSERT_TRUE(window.shown());
        QWidget* taker = window.taker();

        // Starts from a known place in the Tab order, and makes the first look one of an active
        // window whose focus is elsewhere, so that the ring is the difference that Tab brings.
        window.before()->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = look(taker);
        QTest::keyClick(window.keyboard(), Qt::Key_Tab);
        // The looks below mean nothing if Tab went elsewhere. A failed ASSERT leaves the whole
        // test, so the controls after this one are then not tried.
        ASSERT_EQ(QApplication::focusWidget(), taker) << "Tab reaches the control";
        EXPECT_TRUE(rurire::hasKeyboardFocus(*taker));
        EXPECT_NE(look(taker), unfocused) << "focused by Tab, the control shows a ring";

        const QPoint at = control.clickAt ? control.clickAt(taker) : taker->rect().center();
        // The click may change the control itself, as the copy button takes its copied look. The
        // look after it is therefore not compared with `unfocused` but with a second one taken
        // after the click.
        QTest::mouseClick(taker, Qt::LeftButton, {}, at);
        EXPECT_FALSE(rurire::hasKeyboardFocus(*taker));
        const QImage clicked = look(taker);
        // The same control, as it is after the click, without any focus at all.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        // A control that still had the focus after the click has lost it by now; equal looks show
        // that it drew no ring while it had it.
        EXPECT_EQ(clicked, look(taker)) << "after a mouse click no ring shows";
    }
}

// Runs the whole table of keys on one control without building it anew, so its state carries over
// from row to row. Only the count starts again at zero for each key.
TEST(FocusRingTest, PlainReturnPressesEveryFocusableControlOnceAndSpaceNone)
{
    struct Keys
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int repeats; // auto-repeated presses of a held key after the first
        int presses;
    };
    // A single press is expected for Return or Enter without a modifier. The keypad's Enter
    // carries KeypadModifier by nature and still counts as plain. A held Return sends one press,
    // four repeats and one release, and must give 1 press, not 5.
    const Keys keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Enter", Qt::Key_Enter, Qt::NoModifier, 0, 1},
        {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 1},
        {"a held Return", Qt::Key_Return, Qt::NoModifier, 4, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 0, 0},
        {"a held Space", Qt::Key_Space, Qt::NoModifier, 4, 0},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Alt+Enter", Qt::Key_Enter, Qt::AltModifier, 0, 0},
    };
    for (const Control& control : focusableControls()) {
        if (!control.pressable)
            continue;
        SCOPED_TRACE(control.name);
        // Declared before the window, whose control holds a callback that refers to it, so the
        // count outlives the control.
        int presses = 0;
        ControlWindow window(control, [&] { ++presses; });
        ASSERT_TRUE(window.shown());
        window.before()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(window.keyboard(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), window.taker());
        for (const Keys& k : keys) {
            SCOPED_TRACE(k.name);
            presses = 0;
            // The text a real keyboard would send with the key, for code that looks at the text
            // and not at the key.
            const QString text = k.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
            // Press, repeats and release are sent one by one because keyClick cannot mark a press
            // as a repeat; the last argument is that mark.
            QTest::simulateEvent(window.keyboard(), true, k.key, k.modifiers, text, false);
            for (int i = 0; i < k.repeats; ++i)
                QTest::simulateEvent(window.keyboard(), true, k.key, k.modifiers, text, true);
            // A single release ends the hold. Qt's own buttons act on Space at its release, so
            // without this event a control that still did so would pass unnoticed.
            QTest::simulateEvent(window.keyboard(), false, k.key, k.modifiers, text, false);
            // Lets queued events run before the count is read, so that a press delivered late is
            // counted with the key that caused it.
            QCoreApplication::processEvents();
            EXPECT_EQ(presses, k.presses);
            // A key that moved the focus on would send the rows after it to another widget.
            EXPECT_EQ(QApplication::focusWidget(), window.taker());
        }
    }
}

// Takes the switch with and without the ring and sorts the pixels that differ by whether they lie
// on the track. None may lie on it, and some must lie around it.
TEST(FocusRingTest, TheSwitchsRingLiesAroundItsRedTrackNotOnIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    layout->addWidget(before);
    auto* toggle = new ToggleSwitch;
    // Switched on before both looks are taken, so that the track is the same in both and the ring
    // is what differs.
    toggle->setChecked(true);
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::MouseFocusReason);
    const QImage plain = look(toggle);
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(rurire::hasKeyboardFocus(*toggle));
    const QImage ringed = look(toggle);

    // The track is centred in a widget that is larger than it. These widget coordinates are used
    // as pixel positions in the grabbed image, which holds while one point is one pixel.
    const QRectF track((toggle->width() - ToggleSwitchPainter::width) / 2.0,
        (toggle->height() - ToggleSwitchPainter::height) / 2.0, ToggleSwitchPainter::width,
        ToggleSwitchPainter::height);
    QPainterPath capsule;
    // A radius of half the height turns the ends into half circles, so the corners beyond them
    // count as outside the track.
    capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
    int ringPixels = 0;
    int onTrack = 0;
    for (int y = 0; y < ringed.height(); ++y) {
        for (int x = 0; x < ringed.width(); ++x) {
            if (ringed.pixel(x, y) == plain.pixel(x, y))
                continue;
            // The pixel's middle, half a pixel in from its corner, decides the side; the condition
            // picks which of the two counters goes up.
            ++(capsule.contains(QPointF(x + 0.5, y + 0.5)) ? onTrack : ringPixels);
        }
    }
    EXPECT_EQ(onTrack, 0) << "the red track looks the same with the ring";
    EXPECT_GT(ringPixels, 0);
    // Two points outside the track's top and bottom edges the ring shows bright.
    for (const int y : {int(track.top()) - 2, int(track.bottom()) + 1}) {
        // QRectF's bottom is top plus height, the first row below the track. With a track from 6
        // to 26 the rows tried are 4 and 27, on each side the second one outside.
        const QColor ring = ringed.pixelColor(int(track.center().x()), y);
        EXPECT_GT(qGray(ring.rgb()), 200) << "at y " << y;
        // The same place is dark without the ring, so the brightness found above comes from the
        // ring and not from the background.
        EXPECT_LT(qGray(plain.pixel(int(track.center().x()), y)), 80) << "at y " << y;
    }
}
