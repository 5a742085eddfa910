#include "views/ViewFactory.h"

#include "hub/HubCommands.h"
#include "hub/NetworkCmd.h"

#include <cstring>

PlaceholderView::PlaceholderView(const HubInfo &record, QWidget *parent) : QWidget(parent), record(record)
{
    const QString name = QString::fromLatin1(record.name, int(strnlen(record.name, sizeof record.name)));
    setWindowTitle(QStringLiteral("%1 - %2").arg(name, FormatSerial(record.serial)));
    resize(640, 538);
}

int PlaceholderView::Rename(QString name)
{
    if (HubCommands::SetName(record, name) != 0)
        return 1;
    setWindowTitle(QStringLiteral("%1 - %2").arg(name, FormatSerial(record.serial)));
    return 0;
}

namespace ViewFactory {

HubView *Create(const HubInfo &record)
{
    return new PlaceholderView(record);
}

} // namespace ViewFactory
