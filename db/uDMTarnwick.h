#pragma once

#include <QObject>

namespace tarnwick {

class TableDataset;
class TdmMain;

// The second data module: the list of communication services, tblPorvik, which the settings
// dialog edits on dmMain's connection. Created by the main window after dmMain and released
// before it.
class TdmTarnwick : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultIPPort = 15027;
    static constexpr int defaultComPort = 1;

    explicit TdmTarnwick(TdmMain *main, QObject *parent = nullptr);
    ~TdmTarnwick() override;

    // Fields Computer (text 100), IPPort and ComPort (integers), on connMain.
    TableDataset *tblPorvik = nullptr;

private:
    void tblPorvikNewRecord(TableDataset &table);
};

// The one service-list module of the run (null outside it).
extern TdmTarnwick *dmTarnwick;

} // namespace tarnwick
