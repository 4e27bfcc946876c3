#include "UI/Kit/PlainTextField.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviTheme.h"

#include <QLineEdit>
#include <QPainter>

namespace {

// A field that also wears the focus ring when it was reached by the keyboard.
class PlainTextField final : public QLineEdit
{
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        if (rurire::hasKeyboardFocus(*this)) {
            QPainter painter(this);
            rurire::paintFocusRing(painter, QRectF(rect()), 6);
        }
    }
};

} // namespace

namespace rurire {

QLineEdit* makePlainTextField(const QString& placeholder, const QFont& font, const QColor& color)
{
    auto* field = new PlainTextField;
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(font);
    field->setTextMargins(0, 0, 0, 0);
    // The style fills a field with the base colour even without a frame: the box behind shows through.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::PlaceholderText, TaviTheme::dim());
    field->setPalette(palette);
    return field;
}

} // namespace rurire
