// Every control that takes the keyboard focus shows the kit's focus ring while the focus came from the
// keyboard, and none once the mouse has been used on it.

#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/IconButton.h"
#include "UI/Kit/PlainTextField.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/ToggleSwitch.h"
#include "UI/Panels/DisclosureSection.h"
#include "UI/Panels/MidiStepper.h"
#include "UI/Shell/RurireTabBar.h"
#include "UI/Status/ClickableTile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

struct Control
{
    const char* name;
    // Builds the control; returns what the layout holds and the widget that takes the focus and draws the
    // ring, which may be a part of it.
    std::function<std::pair<QWidget*, QWidget*>()> make;
    // Where a click lands, in the focus taker's coordinates; none: its centre.
    std::function<QPoint(QWidget*)> clickAt = {};
};

QImage look(QWidget* widget)
{
    return widget->grab().toImage();
}

} // namespace

TEST(FocusRingTest, EveryFocusableControlShowsTheRingForKeyboardFocusOnly)
{
    auto alone = [](QWidget* widget) { return std::pair(widget, widget); };
    const Control controls[] = {
        {"TaviButton",
            [&] {
                return alone(new TaviButton(
                    QStringLiteral("Cue"), QStringLiteral("scope"), TaviButtonStyle::primary, false, {}));
            }},
        {"TaviButton, stop style",
            [&] {
                return alone(new TaviButton(
                    QStringLiteral("Stop"), QStringLiteral("stop.fill"), TaviButtonStyle::stop, false, {}));
            }},
        {"ToggleSwitch", [&] { return alone(new ToggleSwitch); }},
        {"CopyValueButton",
            [&] { return alone(new CopyValueButton(QStringLiteral("http://x"), QStringLiteral("url"))); }},
        {"IconButton", [&] { return alone(new IconButton(QStringLiteral("info.circle"))); }},
        {"ClickableTile",
            [&] {
                auto* tile = new ClickableTile;
                tile->setFill(TaviTheme::softFill());
                tile->setRadius(14);
                tile->setOutline(TaviTheme::stroke());
                auto* layout = new QVBoxLayout(tile);
                layout->setContentsMargins(14, 14, 14, 14);
                layout->addWidget(new QLabel(QStringLiteral("Remote")));
                tile->setAction([] {}, QStringLiteral("Arm Remote."));
                return alone(tile);
            }},
        {"MidiStepper",
            [&] {
                auto* stepper = new MidiStepper(QStringLiteral("Duration"), 10, 5000, 10);
                stepper->setValue(100);
                stepper->setSuffix(QStringLiteral("ms"));
                return alone(stepper);
            },
            // On the value: the stepper takes the focus by click as well.
            [](QWidget*) { return QPoint(18, 14); }},
        {"a stepper's button",
            [&] {
                auto* stepper = new MidiStepper(QStringLiteral("Duration"), 10, 5000, 10);
                stepper->setValue(100);
                stepper->setFocusPolicy(Qt::NoFocus); // so that Tab reaches the button
                return std::pair<QWidget*, QWidget*>(stepper, stepper->decreaseButton());
            }},
        {"the tab bar",
            [&] {
                auto* bar = new RurireTabBar(RurireMainTab::status);
                return std::pair<QWidget*, QWidget*>(bar, bar->button(RurireMainTab::status));
            }},
        {"the segmented control",
            [&] {
                auto* control = new SegmentedControl({QStringLiteral("All"), QStringLiteral("Ready")});
                return std::pair<QWidget*, QWidget*>(control, control->segment(0));
            }},
        {"a plain text field",
            [&] {
                QLineEdit* field = rurire::makePlainTextField(
                    QStringLiteral("Search songs"), TaviTheme::font(TaviTextStyle::subheadline), Qt::white);
                field->setFixedWidth(200);
                field->setReadOnly(true); // empty and read-only: no caret or selection tells the looks apart
                return alone(field);
            }},
        {"a disclosure header",
            [&] {
                auto* section = new DisclosureSection({.collapsedLabel = QStringLiteral("Scene Test Notes"),
                    .font = TaviTheme::font(TaviTextStyle::caption),
                    .color = TaviTheme::muted()});
                return std::pair<QWidget*, QWidget*>(section, section->header());
            }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit;
        layout->addWidget(before);
        const auto [held, taker] = control.make();
        layout->addWidget(held, 0, Qt::AlignLeft);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        before->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = look(taker);
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), taker) << "Tab reaches the control";
        EXPECT_TRUE(rurire::hasKeyboardFocus(*taker));
        EXPECT_NE(look(taker), unfocused) << "focused by Tab, the control shows a ring";

        const QPoint at = control.clickAt ? control.clickAt(taker) : taker->rect().center();
        QTest::mouseClick(taker, Qt::LeftButton, {}, at);
        EXPECT_FALSE(rurire::hasKeyboardFocus(*taker));
        const QImage clicked = look(taker);
        // The same control, as it is after the click, without any focus at all.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        EXPECT_EQ(clicked, look(taker)) << "after a mouse click no ring shows";
    }
}
