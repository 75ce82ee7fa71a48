/*
 * Shows one column's distinct values, each with a tick, in a pop-up frame and reports every change
 * at once. openFor() takes a request from the grid and fills FilterValuesModel with that column's
 * values, ticked to match the column's present filter. Each click, Space or Enter on a value, and
 * each press of the all or none button, flips ticks in the model and then calls apply(). apply()
 * turns the ticks into a filterChosen or filterCleared signal. The model keeps a pointer into the
 * grid's index, so hiding the pop-up drops that pointer and resets m_column, and later apply()
 * calls then do nothing.
 */
#include "platform/grid/FilterPopup.h"

#include "platform/grid/GridIndex.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tarnwick {

// The distinct values of one column with a tick each. Texts are formatted only for the rows the
// list paints, so a column of 100,000 different date-times opens as fast as one of ten names.
class FilterValuesModel : public QAbstractListModel
{
public:
    FilterValuesModel(QObject *parent) : QAbstractListModel(parent) {}

    using Format = std::function<QString(const QVariant &)>;

    // The values pointer is not owned. checked holds one entry per distinct value, indexed by the
    // value's rank.
    void reset(const ColumnValues *values, Format format, std::vector<char> checked, QString blank)
    {
        beginResetModel();
        m_values = values;
        m_format = std::move(format);
        m_checked = std::move(checked);
        m_blank = std::move(blank);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: any valid parent has no rows.
        return parent.isValid() || !m_values ? 0 : m_values->distinctCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !m_values)
            return {};
        if (role == Qt::DisplayRole) {
            const QVariant &v = m_values->distinctValue(index.row());
            const QString text = m_format(v);
            // A null or invalid value shows the blank text in place of its formatted text.
            return (v.isNull() || !v.isValid()) ? m_blank : text;
        }
        if (role == Qt::CheckStateRole)
            return m_checked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Not user-checkable, so the view never flips a tick by itself; ticks change only through
        // toggle() and setAll().
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    void toggle(int row)
    {
        // A row outside the list is ignored.
        if (row < 0 || size_t(row) >= m_checked.size())
            return;
        m_checked[size_t(row)] = !m_checked[size_t(row)];
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    }
    void setAll(bool on)
    {
        std::fill(m_checked.begin(), m_checked.end(), char(on));
        // One dataChanged covers the whole list. It is skipped when the list is empty, because
        // index(-1) would be invalid.
        if (!m_checked.empty())
            Q_EMIT dataChanged(index(0), index(int(m_checked.size()) - 1), {Qt::CheckStateRole});
    }
    const std::vector<char> &checked() const { return m_checked; }
    const ColumnValues *values() const { return m_values; }

private:
    const ColumnValues *m_values = nullptr;
    Format m_format;
    std::vector<char> m_checked;
    QString m_blank;
};

FilterPopup::FilterPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup), m_values(new FilterValuesModel(this)), m_list(new QListView(this)),
      m_all(new QPushButton(this)), m_none(new QPushButton(this))
{
    setObjectName(QStringLiteral("filterPopup"));
    m_list->setObjectName(QStringLiteral("filterValues"));
    m_all->setObjectName(QStringLiteral("filterAll"));
    m_none->setObjectName(QStringLiteral("filterNone"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    m_list->setModel(m_values);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_all);
    buttons->addWidget(m_none);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addLayout(buttons);
    layout->addWidget(m_list);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &i) { toggleRow(i.row()); });
    m_list->installEventFilter(this);
    connect(m_all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(m_none, &QPushButton::clicked, this, [this] { setAll(false); });
}

FilterPopup::~FilterPopup() = default;

void FilterPopup::openFor(Request request, const QPoint &globalPos)
{
    m_column = request.column;
    m_all->setText(request.all);
    m_none->setText(request.none);
    const ColumnValues &values = *request.values;
    // With no filter, every value starts ticked.
    std::vector<char> checked(size_t(values.distinctCount()), 1);
    if (request.filtered) {
        // An exclusion starts all ticked and unticks the listed values; an inclusion starts all
        // unticked and ticks them. Listed values with no rank in this index are ignored.
        std::fill(checked.begin(), checked.end(), char(request.exclude ? 1 : 0));
        for (const QVariant &v : std::as_const(request.filterValues)) {
            const int rank = values.rankOf(v);
            if (rank >= 0)
                checked[size_t(rank)] = request.exclude ? 0 : 1;
        }
    }
    m_values->reset(&values, std::move(request.format), std::move(checked), request.blank);
    // Tall enough for 3 to 14 rows: 40 values give 14 rows with a scroll bar, and 1 value gives 3.
    const int rows = std::clamp(values.distinctCount(), 3, 14);
    const int rowHeight = std::max(m_list->fontMetrics().height() + 4, 18);
    resize(std::max(200, request.minimumWidth), rows * rowHeight + m_all->sizeHint().height() + 16);
    QPoint at = globalPos;
    // Pulls the frame back left or up so it fits within the available area of the screen under the
    // point. When no screen is found, the point is used as given.
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)) {
        const QRect avail = screen->availableGeometry();
        at.setX(std::min(at.x(), avail.right() - width()));
        at.setY(std::min(at.y(), avail.bottom() - height()));
    }
    move(at);
    show();
    m_list->setFocus();
}

// Space or Enter ticks the current value, as a click does.
bool FilterPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            m_list->currentIndex().isValid()) {
            toggleRow(m_list->currentIndex().row());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FilterPopup::toggleRow(int row)
{
    m_values->toggle(row);
    apply();
}

void FilterPopup::setAll(bool checked)
{
    m_values->setAll(checked);
    apply();
}

// Keeps the shorter list: the ticked values, or the unticked ones as an exclusion. A live list
// filtered to hide one door still shows doors that first appear later; one filtered to show one
// door does not start showing others.
void FilterPopup::apply()
{
    // Does nothing while no column is open (before openFor() and after hiding).
    if (m_column < 0 || !m_values->values())
        return;
    const std::vector<char> &checked = m_values->checked();
    const ColumnValues &values = *m_values->values();
    const auto ticked = std::count(checked.begin(), checked.end(), char(1));
    const auto unticked = qsizetype(checked.size()) - ticked;
    // Everything ticked clears the filter. Everything unticked gives 0 ticked and n unticked, so
    // exclude is false and an empty inclusion list is sent.
    if (unticked == 0) {
        Q_EMIT filterCleared(m_column);
        return;
    }
    // Ties go to inclusion. For example, 10 values with 3 unticked give an exclusion of those 3,
    // and 5 with 5 gives an inclusion of the 5 ticked.
    const bool exclude = unticked < ticked;
    QVariantList list;
    for (int r = 0; r < int(checked.size()); ++r) {
        // An inclusion collects the ticked values; an exclusion collects the unticked ones.
        if (bool(checked[size_t(r)]) != exclude)
            list << values.distinctValue(r);
    }
    Q_EMIT filterChosen(m_column, list, exclude);
}

void FilterPopup::hideEvent(QHideEvent *event)
{
    // The values belong to the grid's index, which may drop them once the popup is gone.
    m_values->reset(nullptr, nullptr, {}, {});
    // Reset so that a late toggle or button press after hiding emits nothing.
    m_column = -1;
    QFrame::hideEvent(event);
}

} // namespace tarnwick
