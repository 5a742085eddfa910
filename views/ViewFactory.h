#pragma once

#include "hub/HubInfo.h"
#include "views/HubWindow.h"

// The window type the main window keeps per hub.
using HubView = HubWindow;

namespace ViewFactory {
// Builds the top-level view that fits the hub's kind (no parent; the caller owns it).
HubView *Create(const HubInfo &record);
}
