/*
 * Turns a hub record's kind into a newly allocated window, passing the same record on to its
 * constructor.
 */
#include "views/ViewFactory.h"

#include "hub/model/ModuleStatus.h"
#include "views/MHWindow.h"
#include "views/TwPortWindow.h"
#include "views/VXWindow.h"

namespace ViewFactory {

HubWindow *Create(const HubInfo &record)
{
    switch (ModuleStatus::KindOf(record.kind)) {
    case ModuleStatus::HubKind::Mini:
        return new MHWindow(record);
    case ModuleStatus::HubKind::TwelvePort:
        return new TwPortWindow(record);
    // Leaves the switch for the final return, which also catches a kind that matches no case, so
    // every path yields a window.
    case ModuleStatus::HubKind::Rack:
        break;
    }
    return new VXWindow(record);
}

} // namespace ViewFactory
