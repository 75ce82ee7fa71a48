#pragma once

#include <QColor>
#include <QTreeView>
#include <functional>
#include <optional>

namespace tarnwick {

class GridTreeModel;

// The tree view inside a DataGrid. Group rows are painted here across the whole row (caption,
// value and row count after the expand indicator); data rows get the content-style colour as
// their background; the empty-grid text is painted over an empty viewport.
class GridTreeView : public QTreeView
{
    Q_OBJECT
public:
    using RowBackground = std::function<std::optional<QColor>(int sourceRow)>;

    GridTreeView(GridTreeModel *model, QWidget *parent);

    int paintedRows() const { return m_paintedRows; } // rows painted by the last paint event

    // Asked once per painted data row; nothing (or an exception) keeps the default look.
    void setRowBackground(RowBackground background);
    const RowBackground &rowBackground() const { return m_rowBackground; }
    void setEmptyText(const QString &text); // painted over an empty viewport
    QString emptyText() const { return m_emptyText; }
    // Whole-row focus: selects rows and draws no focus frame round a cell.
    void setRowSelect(bool rowSelect);
    bool rowSelect() const { return m_rowSelect; }

Q_SIGNALS:
    void sourceRowDoubleClicked(int sourceRow); // a data row, with the left button
    // A left double click anywhere but on a group row, after sourceRowDoubleClicked.
    void rowsAreaDoubleClicked();
    void currentRowChanged();

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void drawGroupRow(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const;

    GridTreeModel *m_model;
    RowBackground m_rowBackground;
    QString m_emptyText;
    bool m_rowSelect = true;
    mutable int m_paintedRows = 0;
};

} // namespace tarnwick
