#pragma once

#include <QFrame>
#include <QVariantList>
#include <functional>

class QListView;
class QPushButton;

namespace tarnwick {

class ColumnValues;
class FilterValuesModel;

// The filter popup of a header: the column's distinct values to tick, with buttons for all and
// none. Every tick filters the grid at once; all values ticked is no filter.
class FilterPopup : public QFrame
{
    Q_OBJECT
public:
    // What the popup opens on. The values belong to the grid's index and are read only while
    // the popup is shown.
    struct Request
    {
        int column = -1;
        const ColumnValues *values = nullptr;
        std::function<QString(const QVariant &)> format; // a value as the grid shows it
        bool filtered = false;                           // the column's present filter:
        QVariantList filterValues;
        bool exclude = false;
        QString all, none, blank; // the buttons' texts and the text of a null value
        int minimumWidth = 0;
    };

    explicit FilterPopup(QWidget *parent);
    ~FilterPopup() override;

    void openFor(Request request, const QPoint &globalPos);
    int column() const { return m_column; }
    QListView *list() const { return m_list; }
    // Ticks or unticks the value at a row of the list (0 is the first value), as a click does.
    void toggleRow(int row);
    void setAll(bool checked);

Q_SIGNALS:
    // The values to keep or, with exclude, to leave out. The popup stays open.
    void filterChosen(int column, const QVariantList &values, bool exclude);
    void filterCleared(int column); // every value ticked

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    FilterValuesModel *m_values;
    QListView *m_list;
    QPushButton *m_all;
    QPushButton *m_none;
    int m_column = -1;
};

} // namespace tarnwick
