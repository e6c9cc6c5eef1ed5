// The ActiveX host window classes the framework prepares at start. Nothing creates such a window.
#pragma once

void RegisterActiveXHostClasses();
