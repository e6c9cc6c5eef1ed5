// The object that stands for the page's window towards the plug-in.
#pragma once

#include "pluginhost/npapi.h"

NPClass* WindowObjectClass();
// A new window object with reference count 1.
NPObject* NewWindowObject();
