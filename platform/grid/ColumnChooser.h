#pragma once

#include <QListWidget>
#include <QWidget>

namespace tarnwick {

class GridPartHost;

// The column chooser of a DataGrid ("customisation mode"): a small tool window listing the
// hidden columns by caption. A column dragged from it onto the header is shown there, onto
// the grouping panel is grouped; a header dragged into it is hidden.
class ColumnChooser : public QWidget
{
    Q_OBJECT
public:
    // A tool window of parent's; its title is the parent's to set.
    ColumnChooser(GridPartHost &host, QWidget *parent);

    void refresh();
    QListWidget *list() const { return m_list; }
    QStringList listedColumns() const; // column names, as listed

private:
    class List;
    GridPartHost &m_host;
    QListWidget *m_list;
};

} // namespace tarnwick
