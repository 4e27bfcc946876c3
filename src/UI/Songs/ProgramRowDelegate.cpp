/*
 * Paints each cue or song as a card whose buttons are drawn, not widgets, and handles their
 * clicks, tips and keyboard focus. rowData() gathers what a row shows and layoutRow() turns that
 * into rectangles; painting, hit testing, tips and scrolling to the focused button share this
 * layout, so what is drawn is what reacts. The delegate remembers the pressed button and the focus
 * ring, and ProgramListView moves the ring with the keys. Mouse and keyboard both end in
 * activate(), which toggles the details through the proxy or emits a send signal.
 */
#include "UI/Songs/ProgramRowDelegate.h"

#include "Model/RurireTexts.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/IconButton.h"
#include "UI/Kit/KitButton.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Songs/ProgramListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>

namespace {

// Row sizes in pixels. The height is summed in frameHeight() and sizeHint() and placed in
// layoutRow(), so a new or changed gap must go into both sums and placement, or content runs past
// its row.
constexpr int sectionHeight = 26;
// Added by sizeHint() alone: layoutRow() leaves this strip empty below the frame, which separates
// the cards.
constexpr int rowGap = 10;
constexpr int padH = 10;
constexpr int padV = 9;
constexpr int buttonHeight = 42;
constexpr int detailsSide = IconButtonPainter::side;
constexpr int iconSide = 28;
constexpr int iconSpacing = 10;
constexpr int topLineSpacing = 12; // between the title, the pill, the send buttons and the details button
constexpr int sendSpacing = 8; // between the two send buttons of a song
constexpr int titleLineSpacing = 3; // between the title and the line below it
constexpr int detailsSpacing = 10; // between the top line and the first detail block
constexpr int blockSpacing = 8; // between a song's detail blocks
constexpr int blockPadding = 10;
constexpr int blockLineSpacing = 5; // between a block's heading and its text
constexpr int dotSide = 7;
constexpr int dotSpacing = 7;

QFont titleFont()
{
    return TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
}
QFont subtitleFont()
{
    return TaviTheme::font(TaviTextStyle::caption);
}
QFont blockTitleFont()
{
    return TaviTheme::font(TaviTextStyle::caption, QFont::Bold);
}
QFont blockTextFont()
{
    return TaviTheme::monoDigitFont(TaviTextStyle::caption);
}

// A song always has its Song MIDI send; a cue has its send once it has a trigger.
bool hasSend(const ProgramRowData& row)
{
    return !row.isCue || row.ready;
}

// The buttons of a row, leading to trailing, not yet placed.
std::vector<ProgramRowButton> buttonsOf(const ProgramRowData& row)
{
    // This order is both the order on screen and the one the arrow keys walk. A song with a
    // sendable segue has three buttons, a cue without a trigger just the details one.
    std::vector<ProgramRowButton> buttons;
    if (hasSend(row))
        buttons.push_back({ProgramRowElement::sendPrimary,
            row.isCue ? MIDICueProgramRow::sendTitle(row) : QStringLiteral("Song MIDI"),
            QStringLiteral("paperplane.fill"), TaviButtonStyle::primary, {}});
    if (!row.isCue && row.segueSendable)
        buttons.push_back({ProgramRowElement::sendSegue, QStringLiteral("Segue MIDI"),
            QStringLiteral("arrow.turn.down.right"), TaviButtonStyle::secondary, {}});
    // Added for every row, so the list is never empty; focusFirstButton() and moveFocusByArrow()
    // take its first or last entry unchecked.
    buttons.push_back({ProgramRowElement::details, {},
        row.expanded ? QStringLiteral("chevron.up") : QStringLiteral("info.circle"), TaviButtonStyle::primary,
        {}});
    return buttons;
}

} // namespace

// Gives an empty rectangle when the row has no such button, which focusedButtonRect() passes on to
// its caller.
QRect ProgramRowLayout::rectOf(ProgramRowElement element) const
{
    for (const ProgramRowButton& button : buttons) {
        if (button.element == element)
            return button.rect;
    }
    return {};
}

QString MIDICueProgramRow::pillToolTip(bool ready)
{
    return ready ? QStringLiteral("This cue has a MIDI trigger assigned.")
                 : QStringLiteral("Send cues from Tavi with MIDI configured, then sync again.");
}

QString MIDISongProgramRow::pillToolTip(bool ready)
{
    return ready ? QStringLiteral("This song has a MIDI trigger assigned.")
                 : QStringLiteral(
                     "Open Tavi and auto-assign missing MIDI triggers, then send songs to the bridge again.");
}

ProgramRowDelegate::ProgramRowDelegate(ProgramFilterProxy& proxy, ProgramListModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_proxy(proxy)
    , m_model(model)
{
    // Tied to the model's reset, not the proxy's, so it runs for a new library and not for every
    // search.
    QObject::connect(&m_model, &QAbstractItemModel::modelReset, this, &ProgramRowDelegate::clearSizeCache);
    // A search or filter rebuilds the list: the ring stays on its item while that is still listed. A new
    // library (the model's reset count moves) starts the ring afresh.
    QObject::connect(&m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The reset invalidates the persistent index, so the item's id is noted while the old rows
        // can still be read.
        m_focusBeforeReset = {
            m_focus.index.isValid() ? m_focus.index.data(ProgramListModel::ItemIdRole).toString() : QString(),
            m_model.resetCount(), m_focus.element};
    });
    QObject::connect(&m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        // When the item is no longer listed, indexOfItem() gives an invalid index and setFocus()
        // clears the ring. The element is restored as it was.
        if (!m_focusBeforeReset.itemId.isEmpty() && m_focusBeforeReset.resets == m_model.resetCount())
            setFocus(m_proxy.indexOfItem(m_focusBeforeReset.itemId), m_focusBeforeReset.element);
    });
}

// Reads the model's fields directly, without a QVariant per value, since sizeHint() calls it for
// each row. Title, subtitle, segue flags and blocks stay unset.
ProgramRowData ProgramRowDelegate::rowShape(const QModelIndex& index) const
{
    ProgramRowData row;
    const int source = m_proxy.sourceRow(index.row());
    const ProgramListModel::ItemKind kind = m_model.kind(source);
    row.isCue = kind == ProgramListModel::cueItem;
    // A section starts at the first listed row and wherever the kind differs from the row above.
    // Listed rows cue, cue, song start sections at 0 and 2; if a search drops the cues, the first
    // song starts the only one.
    row.startsSection = index.row() == 0 || m_model.kind(m_proxy.sourceRow(index.row() - 1)) != kind;
    row.ready = m_model.isReady(source);
    row.expanded = m_model.isExpanded(source);
    return row;
}

ProgramRowData ProgramRowDelegate::rowData(const QModelIndex& index) const
{
    ProgramRowData row = rowShape(index);
    const int source = m_proxy.mapToSource(index).row();
    row.itemId = index.data(ProgramListModel::ItemIdRole).toString();
    row.title = index.data(ProgramListModel::TitleRole).toString();
    row.subtitle = index.data(ProgramListModel::SubtitleRole).toString();
    row.isIntro = index.data(ProgramListModel::IsIntroRole).toBool();
    row.segueSendable = index.data(ProgramListModel::SegueSendableRole).toBool();
    row.hasSegue = index.data(ProgramListModel::HasSegueRole).toBool();
    // Blocks are filled only for an open row, so an empty list is what makes a row measure and
    // paint as closed.
    if (row.expanded) {
        if (const CachedLibraryCue* cue = m_model.cue(source)) {
            row.blocks.push_back(
                {row.subtitle + QStringLiteral(" Trigger"), rurire::cueDetailsText(*cue), row.ready, false});
        } else if (const CachedSongTrigger* song = m_model.song(source)) {
            row.blocks.push_back(
                {QStringLiteral("Song Trigger"), rurire::midiDetailsText(*song), row.ready, false});
            // The last flag gives a segue that cannot be sent the neutral tone, where the song's
            // own trigger would get the warning tone.
            if (row.hasSegue)
                row.blocks.push_back({QStringLiteral("Segue Trigger"), rurire::segueDetailsText(*song),
                    row.segueSendable, true});
        }
    }
    return row;
}

int ProgramRowDelegate::topLineHeight(const ProgramRowData& row)
{
    return hasSend(row) ? buttonHeight : detailsSide;
}

// `inner` is the width the blocks wrap in and does not matter for a closed row. A closed song is 9
// + 42 + 9 = 60 high; with two blocks of 50 it is 60 + 10 + 50 + 8 + 50 = 178.
int ProgramRowDelegate::frameHeight(const ProgramRowData& row, int inner) const
{
    int height = padV + topLineHeight(row) + padV;
    for (std::size_t i = 0; i < row.blocks.size(); ++i)
        height += (i == 0 ? detailsSpacing : blockSpacing) + blockHeight(row.blocks[i], inner);
    return height;
}

int ProgramRowDelegate::blockHeight(const ProgramRowData::Block& block, int width) const
{
    // The height depends on the text and on the width it wraps in, so both form the key. The
    // number holds no line break, so the first one ends the width and two different pairs cannot
    // share a key.
    const QString key = QString::number(width) + u'\n' + block.text;
    if (auto it = m_blockHeights.constFind(key); it != m_blockHeights.constEnd())
        return *it;
    const QFontMetrics title(blockTitleFont());
    const QFontMetrics text(blockTextFont());
    // The wrap width leaves out the padding on both sides and is kept at 1 or more for very narrow
    // rows. The great height only keeps the rectangle from limiting the text.
    const QRect bounds = text.boundingRect(
        QRect(0, 0, std::max(1, width - 2 * blockPadding), 100000), Qt::TextWordWrap, block.text);
    const int height = blockPadding + title.height() + blockLineSpacing + bounds.height() + blockPadding;
    m_blockHeights.insert(key, height);
    return height;
}

// Places a row from top to bottom: section heading if any, frame, top line, blocks. The top line
// is filled from the trailing edge inwards, and the title gets what remains.
ProgramRowLayout ProgramRowDelegate::layoutRow(const QRect& rect, const ProgramRowData& row) const
{
    ProgramRowLayout layout;
    int top = rect.top();
    if (row.startsSection) {
        layout.section = QRect(rect.left(), top, rect.width(), sectionHeight);
        top += sectionHeight;
    }
    const int barHeight = topLineHeight(row);
    const int inner = rect.width() - 2 * padH;
    layout.frame = QRect(rect.left(), top, rect.width(), frameHeight(row, inner));

    const int barTop = top + padV;
    // From the trailing edge: the details toggle, then the sends, 8 apart, with 12 to the toggle and the
    // pill.
    int right = layout.frame.right() - padH + 1;
    layout.buttons = buttonsOf(row);
    // Runs from last to first because the places are handed out from the trailing edge.
    for (auto button = layout.buttons.rbegin(); button != layout.buttons.rend(); ++button) {
        const bool isSend = button->element != ProgramRowElement::details;
        const QSize size = isSend
            ? QSize(TaviButtonPainter::sizeHint(button->title, true).width(), buttonHeight)
            : QSize(detailsSide, detailsSide);
        // `right` is the first pixel after the button. QRect::right() is left + width - 1, hence
        // the + 1 where it starts: a frame at 0 that is 400 wide gives 390, and a button 100 wide
        // covers 290 to 389.
        button->rect = QRect(QPoint(right - size.width(), barTop + (barHeight - size.height()) / 2), size);
        // In this backward walk the next button is the one to the left. A song with both sends
        // gets, from the right: details, 12, segue, 8, song send, 12, pill.
        const bool sendFollows = std::next(button) != layout.buttons.rend();
        right = button->rect.left() - (isSend && sendFollows ? sendSpacing : topLineSpacing);
    }
    layout.pillTitle = row.ready ? QStringLiteral("Ready") : QStringLiteral("Needs MIDI");
    const QSize pill = StatusPillPainter::sizeHint(layout.pillTitle);
    layout.pill
        = QRect(right - pill.width(), barTop + (barHeight - pill.height()) / 2, pill.width(), pill.height());
    right = layout.pill.left() - topLineSpacing;

    int left = layout.frame.left() + padH;
    // Only a cue has an icon; a song's title starts at the frame's padding.
    if (row.isCue) {
        layout.icon = QRect(left, barTop + (barHeight - iconSide) / 2, iconSide, iconSide);
        left = layout.icon.right() + 1 + iconSpacing;
    }
    const int titleHeight = QFontMetrics(titleFont()).height();
    const int subtitleHeight = QFontMetrics(subtitleFont()).height();
    const bool hasSubtitle = !row.subtitle.isEmpty();
    // Title and subtitle are centred in the top line as one block, so a row without a subtitle has
    // its title in the middle.
    const int textHeight = titleHeight + (hasSubtitle ? titleLineSpacing + subtitleHeight : 0);
    const int textTop = barTop + (barHeight - textHeight) / 2;
    // When buttons and pill use up the row, the title shrinks to no width instead of a negative
    // one.
    layout.title = QRect(left, textTop, std::max(0, right - left), titleHeight);
    if (hasSubtitle)
        layout.subtitle = QRect(
            left, textTop + titleHeight + titleLineSpacing, std::max(0, right - left), subtitleHeight);

    // Follows the same gaps as frameHeight(). The lower padV counted there is not added here: it
    // is what stays free below the last block.
    int blockTop = barTop + barHeight;
    for (std::size_t i = 0; i < row.blocks.size(); ++i) {
        blockTop += i == 0 ? detailsSpacing : blockSpacing;
        const int height = blockHeight(row.blocks[i], inner);
        layout.blocks.push_back(QRect(layout.frame.left() + padH, blockTop, inner, height));
        blockTop += height;
    }
    return layout;
}

ProgramRowDelegate::Element ProgramRowDelegate::elementAt(
    const ProgramRowLayout& layout, const QPoint& point) const
{
    for (const ProgramRowButton& button : layout.buttons) {
        if (button.rect.contains(point))
            return button.element;
    }
    return Element::none;
}

// Gives an empty text when no button is hit, which lets helpEvent() try the pill next.
QString ProgramRowDelegate::toolTipFor(const ProgramRowData& row, Element element)
{
    switch (element) {
    case Element::sendPrimary:
        return row.isCue
            ? QStringLiteral("Send this cue's MIDI trigger while your DAW is in MIDI Learn or mapping mode.")
            : QStringLiteral(
                "Send this song's MIDI trigger while your DAW is in MIDI Learn or mapping mode.");
    case Element::sendSegue:
        return QStringLiteral(
            "Send this song's segue MIDI trigger while your DAW is in MIDI Learn or mapping mode.");
    case Element::details:
        return row.isCue
            ? QStringLiteral("Show cue MIDI note, channel, velocity, duration, and after-duration details.")
            : QStringLiteral("Show MIDI note, channel, velocity, duration, and memory location details.");
    case Element::none:
        break;
    }
    return {};
}

QSize ProgramRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The list asks for every row when it is shown: only what sets the height is read, and no text is
    // measured but an open row's detail blocks.
    const ProgramRowData shape = rowShape(index);
    const ProgramRowData row = shape.expanded ? rowData(index) : shape;
    // An option whose rectangle is not set yet has no usable width; 400 is then the least that
    // open blocks are measured at.
    const int width = std::max(option.rect.width(), 400);
    // A closed song that starts a section is 26 + 60 + 10 = 96 high.
    return {width, (row.startsSection ? sectionHeight : 0) + frameHeight(row, width - 2 * padH) + rowGap};
}

void ProgramRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ProgramRowData row = rowData(index);
    const ProgramRowLayout layout = layoutRow(option.rect, row);
    // Pen, brush, font and render hint all change below; save() and restore() keep them from
    // leaking into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The heading is aligned to the bottom of its strip, 6 above the frame and 2 in from its edge.
    if (!layout.section.isEmpty())
        rurire::paintFittedText(*painter, layout.section.adjusted(2, 0, 0, -6),
            row.isCue ? QStringLiteral("CUES") : QStringLiteral("SONGS"),
            TaviTheme::font(TaviTextStyle::caption, QFont::Bold), TaviTheme::muted(), 1.0,
            Qt::AlignLeft | Qt::AlignBottom);
    if (row.isCue)
        rurire::paintRoundedBox(
            *painter, layout.frame, 10, TaviTheme::white(0.06), TaviTheme::withAlpha(TaviTheme::red(), 0.32));
    else
        rurire::paintRoundedBox(*painter, layout.frame, 10, TaviTheme::insetFill(), TaviTheme::stroke());
    if (!layout.icon.isEmpty()) {
        rurire::paintRoundedBox(*painter, layout.icon, 8, TaviTheme::redTint(), Qt::transparent, 0);
        TaviIcons::paintSymbol(*painter, layout.icon,
            row.isIntro ? QStringLiteral("flag.checkered") : QStringLiteral("flag"), 14, TaviTheme::red());
    }
    rurire::paintFittedText(*painter, layout.title, row.title, titleFont(), Qt::white, 0.82);
    if (!layout.subtitle.isEmpty())
        rurire::paintFittedText(
            *painter, layout.subtitle, row.subtitle, subtitleFont(), TaviTheme::muted(), 1.0);
    StatusPillPainter::paint(*painter, layout.pill, layout.pillTitle,
        row.ready ? StatusPillTone::success : StatusPillTone::warning);
    const bool pressedHere = m_pressedIndex == index;
    // The delegate remembers the ring while the list is without focus, so it is drawn only when
    // the widget has keyboard focus. The option may come without a widget.
    const bool focusHere
        = m_focus.index == index && option.widget && rurire::hasKeyboardFocus(*option.widget);
    for (const ProgramRowButton& button : layout.buttons) {
        const bool pressed = pressedHere && m_pressed == button.element;
        const bool focused = focusHere && m_focus.element == button.element;
        if (button.element == Element::details)
            IconButtonPainter::paint(*painter, button.rect, {button.symbol, pressed, focused});
        else
            TaviButtonPainter::paint(
                *painter, button.rect, {button.title, button.symbol, button.style, true, pressed, focused});
    }

    for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
        const ProgramRowData::Block& block = row.blocks[i];
        const QRect r = layout.blocks[i];
        rurire::paintRoundedBox(*painter, r, 10, TaviTheme::black(0.18), Qt::transparent, 0);
        // Success wins; only a block that is not ready looks at the neutral flag.
        const StatusPillTone tone = block.success ? StatusPillTone::success
            : block.neutralWhenNotReady           ? StatusPillTone::neutral
                                                  : StatusPillTone::warning;
        const QFontMetrics titleMetrics(blockTitleFont());
        const int titleIndent = dotSide + dotSpacing;
        // The heading starts 7 + 7 = 14 further in than the text below, which leaves room for the
        // dot. Its height is the one blockHeight() counted.
        const QRect titleRect(r.left() + blockPadding + titleIndent, r.top() + blockPadding,
            r.width() - 2 * blockPadding - titleIndent, titleMetrics.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(TaviTheme::toneColor(tone, TaviTheme::dashboardNeutralAlpha));
        painter->drawEllipse(
            QRectF(r.left() + blockPadding, titleRect.center().y() - dotSide / 2.0, dotSide, dotSide));
        painter->setFont(blockTitleFont());
        painter->setPen(Qt::white);
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, block.title);
        painter->setFont(blockTextFont());
        painter->setPen(TaviTheme::muted());
        const int textTop = titleRect.top() + titleRect.height() + blockLineSpacing;
        // The wrap width must equal the one measured in blockHeight(), or the text could break
        // into more lines than the block has room for. bottom() is the last pixel inside, hence
        // the + 1.
        painter->drawText(
            QRect(r.left() + blockPadding, textTop, r.width() - 2 * blockPadding, r.bottom() + 1 - textTop),
            Qt::TextWordWrap, block.text);
    }
    painter->restore();
}

bool ProgramRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The layout is computed anew from the row as it is now, so no stored rectangles can go stale
    // after a resize or a toggle.
    const Element element = elementAt(layoutRow(option.rect, rowData(index)), mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // Held as a persistent index, which a reset invalidates: a release after the list was
        // rebuilt then matches no press.
        m_pressedIndex = index;
        m_pressed = element;
        // A press beside the buttons is reported as not handled, which leaves it to the view.
        return element != Element::none;
    }
    // A button fires only when press and release hit the same button of the same row, so dragging
    // off it cancels the click.
    const bool sameElement = m_pressedIndex == index && m_pressed == element;
    // Cleared before activate(), which may change the model or run the receivers of a send signal.
    m_pressedIndex = QPersistentModelIndex();
    m_pressed = Element::none;
    if (!sameElement || element == Element::none)
        return false;
    activate(index, element);
    return true;
}

std::vector<ProgramRowDelegate::Element> ProgramRowDelegate::elementsOf(const ProgramRowData& row)
{
    std::vector<Element> elements;
    for (const ProgramRowButton& button : buttonsOf(row))
        elements.push_back(button.element);
    return elements;
}

void ProgramRowDelegate::setFocus(const QModelIndex& index, Element element)
{
    // An invalid index always goes with no element. Nothing is repainted here;
    // ProgramListView::placeFocus() does that for the keyboard.
    m_focus = {QPersistentModelIndex(index), index.isValid() ? element : Element::none};
}

void ProgramRowDelegate::activate(const QModelIndex& index, Element element)
{
    const int source = m_proxy.mapToSource(index).row();
    switch (element) {
    case Element::details:
        // The write goes to the proxy, which passes it to the model; the model's dataChanged then
        // reaches the views of the proxy.
        m_proxy.setData(
            index, !index.data(ProgramListModel::ExpandedRole).toBool(), ProgramListModel::ExpandedRole);
        break;
    case Element::sendPrimary:
        // At most one of the two lookups succeeds, so the record's kind decides which signal goes
        // out.
        if (const CachedLibraryCue* cue = m_model.cue(source))
            Q_EMIT sendCueRequested(*cue);
        else if (const CachedSongTrigger* song = m_model.song(source))
            Q_EMIT sendSongRequested(*song);
        break;
    case Element::sendSegue:
        // buttonsOf() offers this button only for a song whose segue can be sent. A cue gives null
        // here and nothing is emitted.
        if (const CachedSongTrigger* song = m_model.song(source))
            Q_EMIT sendSegueRequested(*song);
        break;
    case Element::none:
        break;
    }
}

bool ProgramRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const ProgramRowData row = rowData(index);
    const ProgramRowLayout layout = layoutRow(option.rect, row);
    QString tip = toolTipFor(row, elementAt(layout, event->pos()));
    // The pill is asked only when no button is hit, and its text depends on the row's kind and on
    // whether it has a trigger.
    if (tip.isEmpty() && layout.pill.contains(event->pos()))
        tip = row.isCue ? MIDICueProgramRow::pillToolTip(row.ready)
                        : MIDISongProgramRow::pillToolTip(row.ready);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        // Returned as handled in both cases, so no other tip is looked up for the row. Hiding
        // first removes one left over from a button.
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

ProgramListView::ProgramListView(ProgramRowDelegate& delegate, QWidget* parent)
    : QListView(parent)
    , m_delegate(delegate)
{
    // Focus comes by Tab and not by clicking, so a mouse click on a button neither takes the focus
    // nor moves the ring.
    setFocusPolicy(Qt::TabFocus);
}

// The result is in viewport coordinates, as visualRect() is, and empty when no button has the
// ring.
QRect ProgramListView::focusedButtonRect() const
{
    const ProgramRowDelegate::Focus& focus = m_delegate.focus();
    if (!focus.index.isValid())
        return {};
    return m_delegate.layoutRow(visualRect(focus.index), m_delegate.rowData(focus.index))
        .rectOf(focus.element);
}

QVariant ProgramListView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // A scroll area shows this rectangle of a focused widget; the list's own is its invisible current row.
    if (query == Qt::ImCursorRectangle) {
        // Shifted by the viewport's position, because the query is answered in the coordinates of
        // the list itself.
        if (const QRect button = focusedButtonRect(); !button.isEmpty())
            return button.translated(viewport()->pos());
    }
    return QListView::inputMethodQuery(query);
}

void ProgramListView::placeFocus(const QModelIndex& index, ProgramRowDelegate::Element element)
{
    // Set before any scrolling: ensureWidgetVisible() asks inputMethodQuery() for the rectangle to
    // show, and that reads the new focus.
    m_delegate.setFocus(index, element);
    if (index.isValid()) {
        scrollTo(index);
        // The list may sit inside further scroll areas, so after its own scrolling each one around
        // it is asked to bring the button into view.
        for (QWidget* around = parentWidget(); around; around = around->parentWidget()) {
            if (auto* page = qobject_cast<QScrollArea*>(around))
                page->ensureWidgetVisible(this);
        }
    }
    // The whole viewport is repainted, because the old ring may be in another row than the new
    // one.
    viewport()->update();
}

void ProgramListView::focusFirstButton()
{
    if (!model() || model()->rowCount() == 0) {
        // With no rows the ring is cleared, so a key press finds nothing to activate.
        placeFocus({}, ProgramRowDelegate::Element::none);
        return;
    }
    const QModelIndex first = model()->index(0, 0);
    placeFocus(first, ProgramRowDelegate::elementsOf(m_delegate.rowData(first)).front());
}

void ProgramListView::moveFocusByArrow(int key)
{
    const int rows = model() ? model()->rowCount() : 0;
    // A copy, since placeFocus() replaces the delegate's focus while this one is still being read.
    const ProgramRowDelegate::Focus focus = m_delegate.focus();
    if (rows == 0)
        return;
    if (!focus.index.isValid()) {
        focusFirstButton();
        return;
    }
    const std::vector<ProgramRowDelegate::Element> here
        = ProgramRowDelegate::elementsOf(m_delegate.rowData(focus.index));
    // When the row does not have the ring's button, this is here.size(), and both Left and Right
    // then land on the last button.
    const auto at = std::size_t(std::find(here.begin(), here.end(), focus.element) - here.begin());
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // The test for 0 keeps the unsigned subtraction from wrapping round. At either end of the
        // row the ring stays where it is.
        const std::size_t target
            = key == Qt::Key_Left ? (at == 0 ? 0 : at - 1) : std::min(at + 1, here.size() - 1);
        placeFocus(focus.index, here[target]);
        return;
    }
    const int row = focus.index.row() + (key == Qt::Key_Up ? -1 : +1);
    // Up on the first row and Down on the last do nothing; the ring does not run round the list.
    if (row < 0 || row >= rows)
        return;
    const QModelIndex index = model()->index(row, 0);
    // The same button in the next row when it has one, else the one at the same place along the row.
    const std::vector<ProgramRowDelegate::Element> there
        = ProgramRowDelegate::elementsOf(m_delegate.rowData(index));
    const auto same = std::find(there.begin(), there.end(), focus.element);
    // From the segue button (place 1) to a cue with a trigger, which has no segue, the ring goes
    // to place 1, its details button. A cue without a trigger has one button, so min(1, 0) picks
    // place 0.
    placeFocus(index, same != there.end() ? *same : there[std::min(at, there.size() - 1)]);
}

void ProgramListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The ring comes back to the button it was on, while its row still shows that button.
    const ProgramRowDelegate::Focus focus = m_delegate.focus();
    // Without a valid index the list is empty, the search below fails and the ring goes to the
    // first button.
    const std::vector<ProgramRowDelegate::Element> elements = focus.index.isValid()
        ? ProgramRowDelegate::elementsOf(m_delegate.rowData(focus.index))
        : std::vector<ProgramRowDelegate::Element>();
    if (std::find(elements.begin(), elements.end(), focus.element) != elements.end())
        placeFocus(focus.index, focus.element);
    else
        focusFirstButton();
}

void ProgramListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // Paints the rows once more without the ring; the delegate still remembers its place for the
    // next focusInEvent().
    viewport()->update();
}

void ProgramListView::keyPressEvent(QKeyEvent* event)
{
    const ProgramRowDelegate::Focus focus = m_delegate.focus();
    // The press key is tried before the arrows and is offered only while a button has the ring.
    if (focus.index.isValid()
        && rurire::takePressKey(*event, [&] { m_delegate.activate(focus.index, focus.element); }))
        return;
    const int key = event->key();
    // Arrows held with a modifier are not taken and go on to QListView with the remaining keys.
    if (event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        moveFocusByArrow(key);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
