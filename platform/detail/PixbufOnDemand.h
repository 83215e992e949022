#pragma once
// gdk-pixbuf, which decodes pictures, is opened on the first picture (PixbufOnDemand.cpp).

#include <string>

// Opens gdk-pixbuf if it is not open yet. False, with the loader's reason in Why, when the
// library cannot be opened; the functions of gdk-pixbuf may be called only after a true.
bool OpenPixbufLibrary(std::string& Why);
