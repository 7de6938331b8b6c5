#include "product/CCorvane3GUI.h"

using namespace mvMorvaV14_0_83_84;

CCorvane3GUI::CCorvane3GUI(MTResContainerType* resources, const char* name) : Artist_Editor2GUI(resources, name) {}

CCorvane3GUI::~CCorvane3GUI() = default;
