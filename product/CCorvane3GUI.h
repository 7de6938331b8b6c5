#pragma once
// CCorvane3GUI: the product's window, made for every GUI name but the
// editor's. Main thread only.

#include "editor/Artist_Editor2GUI.h"

class CCorvane3GUI : public Artist_Editor2GUI {
public:
    CCorvane3GUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~CCorvane3GUI() override;
};
