#pragma once

#include "hub/HubInfo.h"

#include <QWidget>

// Stand-in window for a hub until the chassis views exist: it carries what the main window
// needs from every hub view, the rename and the message request.
class PlaceholderView : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderView(const HubInfo &record, QWidget *parent = nullptr);

    // Sends the new name to the hub; 0 on success (the window then shows the new name).
    virtual int Rename(QString name);

    const HubInfo &Record() const { return record; }

signals:
    void showMessage(QString text, int kind);

private:
    HubInfo record;
};

// The window type the main window keeps per hub.
using HubView = PlaceholderView;

namespace ViewFactory {
// Builds the top-level view that fits the hub's kind (no parent; the caller owns it).
HubView *Create(const HubInfo &record);
}
