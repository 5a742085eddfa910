#pragma once

#include "hub/protocol/HubInfo.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

// General options: network adapter used for discovery, units and packet trace. Works on
// copies; the main window reads the results back after the Exit button accepted it.
class CfgDialog : public QDialog
{
    Q_OBJECT
public:
    CfgDialog(int trace, int units, const QString &adapterText, QWidget *parent = nullptr);

    int Trace() const { return trace; }
    int Units() const { return units; }
    QString AdapterText() const { return adapterText; }

    // Where the adapter table comes from; tests put a fixed table here. An empty function
    // restores the operating system's list. Returns the previous source.
    using AdapterSource = std::function<int(AdapterInfo *table, int capacity)>;
    static AdapterSource setAdapterSource(AdapterSource source);

public slots:
    void OnClose();
    void OnMinus();
    void OnPlus();

private:
    static constexpr int maxAdapters = 32;

    void buildForm();
    void step(int direction);
    void fillPanels();

    int trace = 0;
    int units = 1;
    int adapterIndex = 0;
    int entryCount = 1;
    AdapterInfo adapters[maxAdapters];
    QString adapterText;

    QPushButton *netMinus = nullptr;
    QPushButton *netPlus = nullptr;
    QPushButton *unitMinus = nullptr;
    QPushButton *unitPlus = nullptr;
    QPushButton *traceMinus = nullptr;
    QPushButton *tracePlus = nullptr;
    QPushButton *exitButton = nullptr;
    QLabel *netValue = nullptr;
    QLabel *unitValue = nullptr;
    QLabel *traceValue = nullptr;
};
