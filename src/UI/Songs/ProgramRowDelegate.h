#pragma once

// Paints the Songs tab's rows (MIDICueProgramRow and MIDISongProgramRow) with the kit's painters and
// turns clicks and keys on their painted buttons into sends and open/close; the list view that hosts it
// walks those buttons with the arrow keys. One layout routine serves painting, hit-testing and tests.
// Main thread only.

#include "Model/RurireModels.h"
#include "UI/Kit/TaviButton.h"

#include <QHash>
#include <QListView>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

class ProgramFilterProxy;
class ProgramListModel;

// What a row shows, read from the model once per paint or click.
struct ProgramRowData
{
    bool isCue = false;
    bool isIntro = false; // a cue of the kind "Intro"
    bool startsSection = false; // the first cue or the first song: its section title sits above it
    QString itemId;
    QString title;
    QString subtitle; // a cue's kind, a song's artist (empty: none)
    bool ready = false;
    bool segueSendable = false;
    bool hasSegue = false;
    bool expanded = false;
    // Blocks shown while open: title, text, whether toned as ready.
    struct Block
    {
        QString title;
        QString text;
        bool success;
        bool neutralWhenNotReady;
    };
    std::vector<Block> blocks;
};

// The painted buttons of a row.
enum class ProgramRowElement { none, sendPrimary, sendSegue, details };

struct ProgramRowButton
{
    ProgramRowElement element = ProgramRowElement::none;
    QString title; // a send's; the details toggle has none
    QString symbol;
    TaviButtonStyle style = TaviButtonStyle::primary; // a send's
    QRect rect;
};

// What a row paints and where: the one account that painting, clicks, tooltips, the keyboard and the
// tests read. Empty rectangles are parts the row does not show.
struct ProgramRowLayout
{
    QRect section;
    QRect frame;
    QRect icon;
    QRect title;
    QRect subtitle;
    QRect pill;
    QString pillTitle;
    std::vector<ProgramRowButton> buttons; // leading to trailing: the sends, then the details toggle
    std::vector<QRect> blocks;

    // Where a button sits; empty when the row does not have it.
    QRect rectOf(ProgramRowElement element) const;
};

// The two row kinds: texts, tooltips and heights.
struct MIDICueProgramRow
{
    static QString sendTitle(const ProgramRowData& row)
    {
        return QStringLiteral("Send ") + row.subtitle + QStringLiteral(" MIDI");
    }
    static QString pillToolTip(bool ready);
};

struct MIDISongProgramRow
{
    static QString pillToolTip(bool ready);
};

class ProgramRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using Element = ProgramRowElement;
    // The painted button the keyboard acts on.
    struct Focus
    {
        QPersistentModelIndex index;
        Element element = Element::none;
    };

    ProgramRowDelegate(ProgramFilterProxy& proxy, ProgramListModel& model, QObject* parent = nullptr);

    // The buttons a row paints, leading to trailing, as Left and Right walk them.
    static std::vector<Element> elementsOf(const ProgramRowData& row);
    const Focus& focus() const { return m_focus; }
    void setFocus(const QModelIndex& index, Element element);
    // Presses a painted button of a row: a send, or the details toggle.
    void activate(const QModelIndex& index, Element element);

    ProgramRowData rowData(const QModelIndex& proxyIndex) const;
    ProgramRowLayout layoutRow(const QRect& rect, const ProgramRowData& row) const;
    Element elementAt(const ProgramRowLayout& layout, const QPoint& point) const;
    static QString toolTipFor(const ProgramRowData& row, Element element);
    void clearSizeCache() { m_blockHeights.clear(); }

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void sendSongRequested(const CachedSongTrigger& song);
    void sendSegueRequested(const CachedSongTrigger& song);
    void sendCueRequested(const CachedLibraryCue& cue);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    // Only the parts of rowData that set a closed row's height: kind, section start, readiness, and
    // whether it is open, read from the model's rows directly.
    ProgramRowData rowShape(const QModelIndex& proxyIndex) const;
    // The row's top line: its send buttons or, without one, its details button.
    static int topLineHeight(const ProgramRowData& row);
    // The framed part of a row, `inner` wide inside its padding.
    int frameHeight(const ProgramRowData& row, int inner) const;
    int blockHeight(const ProgramRowData::Block& block, int width) const;

    ProgramFilterProxy& m_proxy;
    ProgramListModel& m_model;
    QPersistentModelIndex m_pressedIndex;
    Element m_pressed = Element::none;
    Focus m_focus;
    struct
    {
        QString itemId;
        int resets = 0;
        Element element = Element::none;
    } m_focusBeforeReset;
    mutable QHash<QString, int> m_blockHeights;
};

// The list of rows, one stop of the Tab chain: Tab or Shift+Tab comes in on the button that last had the
// focus ring (the first row's first button at first) and the next one goes on past the list. Up and Down
// move the ring to the row above or below and Left and Right along its row; Return presses the button
// that has the ring. The page around the list scrolls to keep the ring in view.
class ProgramListView : public QListView
{
    Q_OBJECT

public:
    explicit ProgramListView(ProgramRowDelegate& delegate, QWidget* parent = nullptr);

    // Where the button with the focus ring is, in the viewport's coordinates; empty without one.
    QRect focusedButtonRect() const;
    // Scrolling areas around a focused widget keep this rectangle in view.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Puts the focus ring on the first row's first button, or nowhere in an empty list.
    void focusFirstButton();
    // Moves the focus ring by an arrow key: to the row above or below, or along the row.
    void moveFocusByArrow(int key);
    void placeFocus(const QModelIndex& index, ProgramRowDelegate::Element element);

    ProgramRowDelegate& m_delegate;
};
