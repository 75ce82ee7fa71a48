/*
 * Keeps a tool window listing the grid's columns that are neither visible nor grouped, sorted by
 * caption. The nested List drives a ColumnDragTracker from its own mouse events, and the tracker
 * passes the drag on to the grid through GridPartHost. refresh rebuilds the whole list from the
 * column set each time; the grid calls it whenever visibility or captions change.
 */
#include "platform/grid/ColumnChooser.h"

#include "platform/grid/ColumnDragTracker.h"
#include "platform/grid/GridColumnSet.h"
#include "platform/grid/GridFormats.h"

#include <QApplication>
#include <QCollator>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarnwick {

// The list tracks the mouse itself, like the header, so a drag out of it is a plain
// press-move-release that tests can drive and the grid can drop anywhere.
class ColumnChooser::List : public QListWidget
{
public:
    List(GridPartHost &host, QWidget *parent)
        : QListWidget(parent), m_host(host), m_drag(host, ColumnDragSource::Chooser)
    {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(false);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base press runs first so the item under the pointer becomes selected even when the
        // press turns into a drag.
        QListWidget::mousePressEvent(event);
        QListWidgetItem *item = itemAt(event->position().toPoint());
        // Each item carries the column's name, which is looked up in the column set to get the
        // grid column. A press with another button, or on empty space, records -1 and no drag can
        // start.
        m_drag.press((event->button() == Qt::LeftButton && item)
                         ? m_host.columnSet().find(item->data(Qt::UserRole).toString())
                         : -1,
                     event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The tracker's item is already a grid column number, so the mapping returns it unchanged.
        m_drag.move(event, [](int column) { return column; });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // After a drag the base release is skipped, so the drop is not also handled by the list as
        // the end of a click.
        if (!m_drag.release(event).dragged)
            QListWidget::mouseReleaseEvent(event);
    }

private:
    GridPartHost &m_host;
    ColumnDragTracker m_drag;
};

ColumnChooser::ColumnChooser(GridPartHost &host, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_host(host), m_list(new List(host, this))
{
    setObjectName(QStringLiteral("columnChooser"));
    m_list->setObjectName(QStringLiteral("columnChooserList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_list);
    resize(200, 260);
    // A tool window has no close key of its own; Escape closes it as it closes a dialog.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::hide);
}

void ColumnChooser::refresh()
{
    struct Entry
    {
        QString caption;
        QString name;
    };
    std::vector<Entry> entries;
    const GridColumnSet &columns = m_host.columnSet();
    for (int i = 0; i < columns.count(); ++i) {
        const GridColumn &c = columns.at(i);
        // Columns shown in the header, and grouped columns, stay off the list.
        if (!c.visible && c.groupIndex < 0)
            entries.push_back({columns.shownCaption(i), c.name});
    }
    QCollator collator(gridCollationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Case-insensitive comparison in the grid's collation locale. The stable sort keeps equal
    // captions in column-set order.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        return collator.compare(a.caption, b.caption) < 0;
    });
    m_list->clear();
    for (const Entry &e : entries) {
        auto *item = new QListWidgetItem(e.caption, m_list);
        // The name, not the caption, identifies the column when a drag starts and in
        // listedColumns.
        item->setData(Qt::UserRole, e.name);
    }
}

QStringList ColumnChooser::listedColumns() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->data(Qt::UserRole).toString();
    return names;
}

} // namespace tarnwick
