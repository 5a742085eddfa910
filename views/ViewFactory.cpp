#include "views/ViewFactory.h"

#include "views/VXWindow.h"

namespace ViewFactory {

HubView *Create(const HubInfo &record)
{
    // The rack hub view serves the mini and twelve-port hubs too until they have their own.
    return new VXWindow(record);
}

} // namespace ViewFactory
